/*
 * Carries a channel type of the test's own from registration to a finished or failed publication,
 * showing that its description, its channel class and its error decide the outcome. The
 * description goes into a catalog of one entry, the fixture builds the registry from that catalog,
 * and the publishing service is made over the registry on first use. Publishing then ends in the
 * channel's write(), which adds to a list shared by all instances, so one list shows what was
 * sent, to whom and in which order. The fixture's members build on one another, so their order of
 * declaration matters.
 */
#include "core/channels/framework/ChannelTypeCatalog.h"
#include "core/channels/framework/PublishFailure.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/publishing/PublishNowError.h"
#include "core/publishing/PublishingService.h"

#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A channel type that only this test knows, registered here and nowhere else: the registry lists
// it, the publishing service routes to it and publishes through it, and its failures classify as
// its error says, without any product code naming it.
namespace orvell {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// The enumeration is closed, so the new type borrows a case that the test's catalog alone
// describes; nothing of the standard description of that case takes part.
constexpr ChannelType newType = ChannelType::bluesky;

// Gone for good: the new type's service says so, and retrying cannot help.
class ServiceGoneError final : public std::runtime_error, public ClassifiedError {
public:
    ServiceGoneError() : std::runtime_error("The service has closed") {}

    // Each field surfaces in a different place: the kind ends the entry as failed instead of
    // retrying it, entryMessage becomes the entry's errorMessage, and the notice becomes the title
    // and body passed to postNotification.
    PublishFailure publishFailure() const override {
        return {.kind = PublishFailureKind::permanent,
                .logLine = "New service closed",
                .notice = PublishFailureNotice{.title = "Service closed", .body = "Remove the channel"},
                .entryMessage = "Closed for good"};
    }
};

using Writes = platform::LockIsolated<std::vector<std::pair<ChannelInstanceID, platform::UUID>>>;

// Records each write; an instance configured with "closed" fails every one.
class NewChannel final : public OutputChannelOf<NewChannel> {
public:
    static constexpr ChannelType type = newType;
    static std::string defaultDisplayName() { return "New service"; }
    static bool isTypeConfigured() { return true; }

    // Every instance gets the same list, so writes from several instances land in one sequence.
    // Sharing it by pointer also lets the const write() add to it.
    NewChannel(const ChannelInstance& row, std::shared_ptr<Writes> writes)
        : OutputChannelOf(row.instanceID, row.displayName, row.config), writes_(std::move(writes)) {}

    bool isConfigured() const override { return true; }
    std::vector<ChannelTrackAction> trackActions() const override { return {}; }
    // The write is recorded before the failure is thrown, so a failed attempt still shows in the
    // list. Only the presence of the "closed" key counts: {"closed", "false"} would fail as well.
    void write(const TrackWithContext& track, std::stop_token) const override {
        writes_->withValue([&](auto& writes) { writes.emplace_back(instanceID(), track.listen.id); });
        if (config().contains("closed")) throw ServiceGoneError();
    }

private:
    std::shared_ptr<Writes> writes_;
};

// The description is all that the registry and the service learn about the type. publishNowSwitch
// names the configuration key that publishNow wants to be "true", so an instance without "ready"
// is refused. The factory captures the list's pointer by value and so keeps the list alive for as
// long as the factory exists.
ChannelTypeDescription newTypeDescription(std::shared_ptr<Writes> writes) {
    return {.type = newType,
            .capabilities = {ChannelCapability::publishing},
            .publishesImportedListens = true,
            .publishNowSwitch = "ready",
            .takesFurtherInstances = true,
            .channel = ChannelRegistration{
                .type = outputChannelType<NewChannel>(),
                .make = [writes](const ChannelInstance& row, const KeychainFactory&) -> OutputChannelPtr {
                    return std::make_shared<const NewChannel>(row, writes);
                }}};
}

// Members are built from top to bottom: the catalog copies the pointer in writes, the dependency
// scope hands out the catalog and settings, and the registry takes both outbox and catalog. Moving
// one above something it reads would use that member before it is constructed.
class FakeChannelTypeTest : public testing::PersistenceTest {
protected:
    FakeChannelTypeTest() { registry.loadInstances(); }
    // The service goes first, then whatever it left on the main queue runs while the members that
    // such work may touch, such as notifications, still exist. Leaving both to member destruction
    // would not drain the queue.
    ~FakeChannelTypeTest() override {
        service_.reset();
        drainMainQueue();
    }

    // Made on the first call, so a test can add instances beforehand; later calls return the same
    // service. The dependency scope is opened before the construction and stays open as long as
    // the fixture, so the service finds this registry and outbox.
    PublishingService& service() {
        if (!service_) {
            services_.emplace([this](platform::DependencyValues& values) {
                values.set<ChannelRegistryKey>(registry);
                values.set<OutboxPersistenceKey>(outbox);
                values.set<ChannelPublicationPersistenceKey>(
                    ChannelPublicationPersistence::live(database.queue()));
                values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(database.queue()));
                values.set<platform::ClockKey>(std::make_shared<platform::TestClock>());
            });
            service_ = std::make_unique<PublishingService>(
                database.queue(),
                PublishingService::UserInterface{
                    .postNotification =
                        [this](const std::string& title, const std::string& body) {
                            notifications.emplace_back(title, body);
                        },
                    .showChannelsWindow = [] {},
                },
                std::make_shared<plintha::RecordingErrorHandler>());
        }
        return *service_;
    }

    ChannelInstanceID addEnabledInstance(const std::string& name, ChannelInstance::Configuration config) {
        const auto instanceID = registry.addInstance(newType, name, config);
        registry.setEnabled(instanceID, true);
        return instanceID;
    }

    // Throws when nothing matches, so a missing entry fails the test with the instance's
    // identifier instead of comparing an empty one.
    ChannelOutbox entryOf(const platform::UUID& listenID, const ChannelInstanceID& instanceID) {
        for (auto& stored : database.fetchAll<ChannelOutbox>()) {
            if (stored.listenID == listenID && stored.channelID == instanceID) return stored;
        }
        throw std::runtime_error("no entry for " + instanceID.rawValue);
    }

    // The unchecked cast requires the shared main queue of the test process to be a
    // ManualMainQueue; with another kind the behaviour is undefined.
    void drainMainQueue() { static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain(); }

    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaults::inMemory();
    std::shared_ptr<Writes> writes = std::make_shared<Writes>();
    OutboxPersistence outbox = OutboxPersistence::live(database.queue());
    std::vector<std::pair<std::string, std::string>> notifications;
    platform::ScopedCapturingSystemLog systemLog;

private:
    const ChannelTypeCatalog catalog_{{newTypeDescription(writes)}};
    // Replaces the base fixture's counting generator. Identifiers that count up share their
    // leading digits, so two instances named after those digits could not be told apart.
    platform::DependencyScope channelTypes_{[this](platform::DependencyValues& values) {
        values.set<ChannelTypeCatalogKey>(catalog_);
        values.set<platform::UserDefaultsKey>(settings);
        // Generated instance identifiers take the first digits of a new identifier.
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::random());
    }};

protected:
    ChannelRegistry registry = ChannelRegistry::makeLive(
        ChannelInstancePersistence::live(database.queue()),
        ChannelPublicationPersistence::live(database.queue()), outbox,
        [](const ChannelInstanceID& instanceID) { return ChannelKeychain(instanceID); },
        ChannelFactory(catalog_.channelRegistrations()));

private:
    // Empty until service() is first called. Declared before service_, so that the service would
    // also be destroyed before the scope it was made in.
    std::optional<platform::DependencyScope> services_;
    std::unique_ptr<PublishingService> service_;
};

TEST_F(FakeChannelTypeTest, IsListedAndTakesSeveralInstances) {
    const auto available = registry.availableChannels();
    ASSERT_THAT(available, SizeIs(1));
    EXPECT_EQ(available.front().channelType, newType);
    EXPECT_EQ(available.front().defaultDisplayName(), "New service");

    // Both share one type and differ only in the generated part after the "type:" prefix.
    const auto first = addEnabledInstance("First", {});
    const auto second = addEnabledInstance("Second", {});

    EXPECT_NE(first, second);
    const auto prefix = std::string(rawValue(newType)) + ":";
    EXPECT_TRUE(first.rawValue.starts_with(prefix)) << first.rawValue;
    EXPECT_TRUE(second.rawValue.starts_with(prefix)) << second.rawValue;
    EXPECT_THAT(registry.enabledInstances(), SizeIs(2));
}

TEST_F(FakeChannelTypeTest, IsPublishedToAndItsFailuresClassifyAsItsErrorSays) {
    const auto open = addEnabledInstance("Open", {});
    const auto closed = addEnabledInstance("Closed", {{"closed", "true"}});
    const auto listen = addListenSecondsAgo(1, 400);

    service().enqueue(listen.id, ListenSource::localRecognition);
    service().processInstance(*registry.instance(open));
    service().processInstance(*registry.instance(closed));
    drainMainQueue();

    // Two writes in the order of the processInstance calls. The closed instance appears too,
    // because its channel records before it throws.
    EXPECT_THAT(writes->value(), ElementsAre(std::pair(open, listen.id), std::pair(closed, listen.id)));
    EXPECT_EQ(entryOf(listen.id, open).status, OutboxStatus::completed);
    const auto failed = entryOf(listen.id, closed);
    EXPECT_EQ(failed.status, OutboxStatus::failed) << "a permanent failure is not retried";
    EXPECT_EQ(failed.errorMessage, "Closed for good");
    EXPECT_THAT(notifications,
                ElementsAre(std::pair<std::string, std::string>("Service closed", "Remove the channel")));
}

TEST_F(FakeChannelTypeTest, ItsDescriptionRoutesImportsAndGuardsPublishingOnRequest) {
    const auto instanceID = addEnabledInstance("Mine", {});
    settings->set("scrobbleImportedTracks", true);
    EXPECT_THAT(service().routedInstanceIDs(ListenSource::shazamLibraryImport), ElementsAre(instanceID));

    // Without "ready" in its configuration the instance is refused before its channel is reached,
    // hence the empty list.
    const auto listen = addListenSecondsAgo(1, 0);
    EXPECT_THROW(service().publishNow(listen.id, instanceID), PublishNowError);
    EXPECT_TRUE(writes->value().empty());

    // The row is a copy, so the changed configuration takes effect only through updateInstance.
    // With "ready" set to "true" the same call now writes.
    auto row = registry.allChannelInstances().front();
    row.config["ready"] = "true";
    registry.updateInstance(row);
    service().publishNow(listen.id, instanceID);
    EXPECT_THAT(writes->value(), ElementsAre(std::pair(instanceID, listen.id)));
}

} // namespace
} // namespace orvell
