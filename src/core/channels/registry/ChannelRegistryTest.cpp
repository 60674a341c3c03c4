/*
 * Runs the registry against a test database, a keychain held in memory and fake channels that
 * record their calls in a script. Most tests write rows and credentials behind the registry's
 * back, call loadInstances, make one change through the registry, and then compare its answers
 * with what was stored. Because the cache is filled by the load, rows stored directly stay
 * invisible until then, and several tests rely on that gap. Failures are brought about by name
 * clashes in the database, by replacing single persistence functions with throwing ones, or by a
 * failing keychain.
 */
#include "core/channels/registry/ChannelRegistry.h"

#include "core/channels/framework/testing/FakeChannel.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {
namespace {

using orvell::testing::FakeChannel;
using orvell::testing::fakeChannelCredentialKey;
using orvell::testing::fakeChannelRegistration;
using orvell::testing::FakeChannelScript;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Keeps the order of the list, so a test can check the sort order with ElementsAre, or leave it
// open with UnorderedElementsAre.
std::vector<std::string> idsOf(const std::vector<OutputChannelPtr>& channels) {
    std::vector<std::string> ids;
    for (const auto& channel : channels)
        ids.push_back(channel->instanceID().rawValue);
    return ids;
}

std::vector<std::string> idsOf(const ChannelInstanceList& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row.instanceID.rawValue);
    return ids;
}

// An identifier generator whose identifiers begin with the given four digits, one after the other.
platform::UUIDGenerator prefixes(std::vector<std::string> digits) {
    // The counter sits behind a shared pointer, so copies of the generator continue one sequence
    // instead of each starting again at the first entry.
    auto next = std::make_shared<std::size_t>(0);
    return platform::UUIDGenerator([digits = std::move(digits), next] {
        // "5E6F" becomes 5E6F0000-0000-4000-8000-000000000000. The entries must be hexadecimal,
        // since the parse result is used unchecked. One draw more than there are entries makes
        // at() throw, so a test also limits how many identifiers may be drawn.
        return *platform::UUID::parse(digits.at((*next)++) + "0000-0000-4000-8000-000000000000");
    });
}

// Compares the whole case with its payload, so the right kind of error for the wrong type or
// instance still fails. An exception of another class is not caught here and fails the test by
// itself.
template <class Case>
void expectRegistryError(const std::function<void()>& operation, const Case& expected) {
    try {
        operation();
        ADD_FAILURE() << "no ChannelRegistryError";
    } catch (const ChannelRegistryError& error) {
        EXPECT_EQ(error, ChannelRegistryError(expected)) << error.what();
    }
}

// Base fixture with a registry that is built but not loaded, which lets each test decide what is
// stored before the first load.
class ChannelRegistryTest : public orvell::testing::PersistenceTest {
protected:
    // Takes the persistence by value so that a test can pass a copy with one function replaced.
    // The registries made here share the database and the script, but each has its own cache.
    // Deezer and Spotify are left out of the factory, and the tests use them as types without a
    // channel.
    ChannelRegistry makeRegistry(ChannelInstancePersistence persistence) {
        return ChannelRegistry::makeLive(
            std::move(persistence), ChannelPublicationPersistence::live(database.queue()),
            OutboxPersistence::live(database.queue()),
            [](const ChannelInstanceID& instanceID) { return ChannelKeychain(instanceID); },
            ChannelFactory({fakeChannelRegistration<ChannelType::lastfm>(script),
                            fakeChannelRegistration<ChannelType::lbCompatible>(script),
                            fakeChannelRegistration<ChannelType::files>(script),
                            fakeChannelRegistration<ChannelType::customRocksky>(script)}));
    }

    // Writes straight to the database, past the registry, which learns of the row at its next
    // load. The display name is built from the identifier so that stored rows do not clash,
    // because a name that is taken makes the database refuse the row.
    ChannelInstance store(const std::string& instanceID, ChannelType type, int sortOrder,
                          bool isEnabled = false) {
        ChannelInstance row{.instanceID = ChannelInstanceID{instanceID},
                            .channelType = type,
                            .displayName = "Stored " + instanceID,
                            .isEnabled = isEnabled,
                            .config = {{"autoPublish", "true"}},
                            .sortOrder = sortOrder,
                            .createdAt = now};
        instances.insert(row);
        return row;
    }

    // Stores the credential in the instance's own keychain; the tests use it to make the fake
    // channel of that instance count as configured. A registry that is already loaded notices it
    // after refreshConfiguredStates.
    void giveCredential(const std::string& instanceID) {
        ChannelKeychain(ChannelInstanceID{instanceID}).set("secret", fakeChannelCredentialKey);
    }

    // The cast to a reference throws std::bad_cast if another keychain is registered, so a wrong
    // setup shows up at once.
    platform::InMemoryKeychain& keychain() {
        return dynamic_cast<platform::InMemoryKeychain&>(*platform::dependency<platform::KeychainKey>());
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    // Members are initialised in the order of declaration: the script and the persistence must
    // stand before the registry, whose initialiser uses both.
    std::shared_ptr<FakeChannelScript> script = std::make_shared<FakeChannelScript>();
    ChannelInstancePersistence instances = ChannelInstancePersistence::live(database.queue());
    ChannelRegistry registry = makeRegistry(instances);
};

TEST_F(ChannelRegistryTest, LoadsEveryStoredInstanceWithItsChannelAndWhetherItIsConfigured) {
    // The rows are inserted in an order that differs from their sort order, so the list expected
    // below can't come from insertion order.
    store("files", ChannelType::files, 2, true);
    store("lastfm", ChannelType::lastfm, 1, true);
    store("lbCompatible:0a1b", ChannelType::lbCompatible, 0);
    store("deezer", ChannelType::deezer, 3, true);
    giveCredential("lastfm");

    registry.loadInstances();

    EXPECT_THAT(idsOf(registry.allChannelInstances()),
                ElementsAre("lbCompatible:0a1b", "lastfm", "files", "deezer"));
    EXPECT_THAT(idsOf(registry.enabledInstances()), ElementsAre("lastfm", "files"))
        << "a type this build has no channel for is listed, but nothing publishes through it";
    EXPECT_THAT(idsOf(registry.allInstances()), UnorderedElementsAre("lbCompatible:0a1b", "lastfm", "files"));
    // The row of a type without a channel stays in allChannelInstances, yet asking for its channel
    // gives nullptr, just as for an unknown identifier.
    EXPECT_EQ(registry.instance(ChannelInstanceID{"deezer"}), nullptr);
    ASSERT_NE(registry.instance(ChannelInstanceID{"lastfm"}), nullptr);
    EXPECT_EQ(registry.instance(ChannelInstanceID{"lastfm"})->displayName(), "Stored lastfm");
    EXPECT_TRUE(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"}));
    EXPECT_FALSE(registry.isInstanceConfigured(ChannelInstanceID{"files"}));
    // An identifier that was never stored gives false and does not throw, unlike the changing
    // operations.
    EXPECT_FALSE(registry.isInstanceConfigured(ChannelInstanceID{"spotify"}));
    EXPECT_TRUE(registry.isEnabled(ChannelType::lastfm));
    EXPECT_FALSE(registry.isEnabled(ChannelType::lbCompatible));
    EXPECT_TRUE(registry.isConfigured(ChannelType::lastfm));
    EXPECT_FALSE(registry.isConfigured(ChannelType::files));
}

TEST_F(ChannelRegistryTest, TheChannelOfATypeIsTheInstanceFirstInSortOrderEnabledOrNot) {
    // Stored as 3, 1, 2, with the lowest one disabled. Neither insertion order nor a preference
    // for enabled instances would lead to "lbCompatible:0001".
    store("lbCompatible:0003", ChannelType::lbCompatible, 3, true);
    store("lbCompatible:0001", ChannelType::lbCompatible, 1);
    store("lbCompatible:0002", ChannelType::lbCompatible, 2, true);
    registry.loadInstances();

    ASSERT_NE(registry.channel(ChannelType::lbCompatible), nullptr);
    EXPECT_EQ(registry.channel(ChannelType::lbCompatible)->instanceID(),
              ChannelInstanceID{"lbCompatible:0001"});
    EXPECT_THAT(idsOf(registry.instancesOfType(ChannelType::lbCompatible)),
                ElementsAre("lbCompatible:0001", "lbCompatible:0002", "lbCompatible:0003"));
    // The factory has a channel for this type, but no instance is stored, and the answer depends
    // on the instances.
    EXPECT_EQ(registry.channel(ChannelType::lastfm), nullptr);
}

TEST_F(ChannelRegistryTest, AddsADisabledInstanceAfterAllOthersAndStoresIt) {
    registry.loadInstances();
    // The database keeps milliseconds; the cached row must not hold more than the stored one.
    const auto createdAt = now;
    // 250 microseconds are less than one millisecond, so the new row must carry the time from
    // before this step, both in the database and in the cache.
    now += std::chrono::microseconds(250);

    const auto first = registry.addInstance(ChannelType::lastfm, "Last.fm", {{"autoPublish", "true"}});

    // A type that may exist once gets its plain raw value as identifier, with no generated part.
    EXPECT_EQ(first, ChannelInstanceID{"lastfm"});
    const auto stored = instances.fetchAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (ChannelInstance{.instanceID = first,
                                          .channelType = ChannelType::lastfm,
                                          .displayName = "Last.fm",
                                          .isEnabled = false,
                                          .config = {{"autoPublish", "true"}},
                                          .sortOrder = 0,
                                          .createdAt = createdAt}));
    // Compares complete rows, so a creation time kept in the cache with more precision than the
    // stored one would fail here.
    EXPECT_EQ(registry.allChannelInstances(), stored);
    EXPECT_THAT(registry.enabledInstances(), IsEmpty());
    ASSERT_NE(registry.instance(first), nullptr);
    EXPECT_EQ(registry.instance(first)->config(), stored[0].config);
}

TEST_F(ChannelRegistryTest, ANewInstanceComesAfterTheHighestSortOrder) {
    store("lbCompatible:0000", ChannelType::lbCompatible, 0);
    store("lbCompatible:0001", ChannelType::lbCompatible, 1);
    store("files", ChannelType::files, 5);
    registry.loadInstances();

    const auto added = registry.addInstance(ChannelType::lastfm, "Last.fm", {});

    // The highest sort order is 5, so the new row gets 6. Counting the three rows would give 3 and
    // place it before "files".
    EXPECT_EQ(instances.fetch(added)->sortOrder, 6);
    EXPECT_THAT(idsOf(registry.allChannelInstances()).back(), "lastfm");
}

TEST_F(ChannelRegistryTest, ATypeThatMayExistOnceRefusesASecondInstanceEvenADisabledOne) {
    store("lastfm", ChannelType::lastfm, 0, false);
    registry.loadInstances();

    expectRegistryError([&] { registry.addInstance(ChannelType::lastfm, "Another", {}); },
                        ChannelRegistryError::SingletonAlreadyExists{ChannelType::lastfm});
    expectRegistryError([&] { registry.addInstance(ChannelType::spotify, "Spotify", {}); },
                        ChannelRegistryError::UnsupportedChannelType{"spotify"});
    // Both refusals must come before the insert: the one stored row is still the only one.
    EXPECT_THAT(idsOf(instances.fetchAll()), ElementsAre("lastfm"));
}

TEST_F(ChannelRegistryTest, TypesThatMayExistSeveralTimesGetGeneratedIdentifiers) {
    // The registry was built with the fixture, before this scope opened. The expected identifiers
    // therefore depend on the generator being looked up when an instance is added, not when the
    // registry is made.
    platform::DependencyScope scope([](platform::DependencyValues& values) {
        values.set<platform::UUIDGeneratorKey>(prefixes({"5E6F", "7A8B"}));
    });
    store("lbCompatible", ChannelType::lbCompatible, 0);
    registry.loadInstances();

    EXPECT_EQ(registry.addInstance(ChannelType::lbCompatible, "Second", {}),
              ChannelInstanceID{"lbCompatible:5E6F"});
    // A type that may exist several times gets a generated part even for its first instance. The
    // identifier is the raw value, a colon and the first four digits drawn, here the second entry
    // of the list.
    EXPECT_EQ(registry.addInstance(ChannelType::customRocksky, "Own", {}),
              ChannelInstanceID{"customRocksky:7A8B"});
    EXPECT_THAT(idsOf(instances.fetchAll()),
                ElementsAre("lbCompatible", "lbCompatible:5E6F", "customRocksky:7A8B"));
}

TEST_F(ChannelRegistryTest, AGeneratedIdentifierThatIsTakenIsDrawnAgainAndTheExistingInstanceStays) {
    platform::DependencyScope scope([](platform::DependencyValues& values) {
        // The first two draws both give the taken "0A1B", so the add has to draw a third time to
        // reach "2C3D". One retry would not be enough, and a fourth draw would throw.
        values.set<platform::UUIDGeneratorKey>(prefixes({"0A1B", "0A1B", "2C3D"}));
    });
    store("lbCompatible:0A1B", ChannelType::lbCompatible, 0, true);
    registry.loadInstances();
    const auto existing = registry.instance(ChannelInstanceID{"lbCompatible:0A1B"});

    const auto added = registry.addInstance(ChannelType::lbCompatible, "Second server", {});

    EXPECT_EQ(added, ChannelInstanceID{"lbCompatible:2C3D"});
    // Compares pointers: the existing instance must keep the very same channel object, not an
    // equal new one.
    EXPECT_EQ(registry.instance(ChannelInstanceID{"lbCompatible:0A1B"}), existing);
    EXPECT_THAT(idsOf(registry.enabledInstances()), ElementsAre("lbCompatible:0A1B"));
    EXPECT_THAT(idsOf(instances.fetchAll()), ElementsAre("lbCompatible:0A1B", "lbCompatible:2C3D"));
}

TEST_F(ChannelRegistryTest, AFailedInsertLeavesNoEntryAndTellsNoObserver) {
    store("files", ChannelType::files, 0);
    registry.loadInstances();
    auto stream = registry.observeInstances();
    // Takes the list delivered on subscribing out of the stream, so that whatever is read later
    // stems from a change.
    ASSERT_THAT(idsOf(*stream.next({})), ElementsAre("files"));

    // The display name is taken, so the database refuses the row.
    EXPECT_THROW(registry.addInstance(ChannelType::lastfm, "Stored files", {}), std::exception);

    EXPECT_EQ(registry.instance(ChannelInstanceID{"lastfm"}), nullptr);
    EXPECT_THAT(idsOf(registry.allChannelInstances()), ElementsAre("files"));
    // Reading right after the failed add could block, as nothing should have been sent. A further
    // change gives the stream something to deliver, and a list wrongly sent for the failed add
    // would come out before it.
    registry.setEnabled(ChannelInstanceID{"files"}, true);
    const auto next = stream.next({});
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 1u) << "the first list after the failed add is that of the next change";
    EXPECT_TRUE(next->front().isEnabled);
}

TEST_F(ChannelRegistryTest, AFailedAddBeforeTheLoadTakesNothingAway) {
    store("lastfm", ChannelType::lastfm, 0);

    // Nothing is loaded, so the registry can't know that "lastfm" exists and goes on to the
    // insert. The database then refuses the second row with the same identifier.
    EXPECT_THROW(registry.addInstance(ChannelType::lastfm, "Last.fm", {}), std::exception);

    // The failed add must not leave an entry behind: a cache that is no longer empty would stop
    // the legacy settings from answering.
    EXPECT_THAT(registry.allChannelInstances(), IsEmpty());
    registry.loadInstances();
    EXPECT_THAT(idsOf(registry.allChannelInstances()), ElementsAre("lastfm"));
}

// Gives two enabled instances one credential, one outbox entry and one publication each, so that a
// removal can be checked for what it deletes and for what it leaves to the other instance.
class ChannelRegistryRemovalTest : public ChannelRegistryTest {
protected:
    ChannelRegistryRemovalTest() {
        store("lastfm", ChannelType::lastfm, 0, true);
        store("files", ChannelType::files, 1, true);
        giveCredential("lastfm");
        giveCredential("files");
        const auto listen = addListenSecondsAgo(1, 600);
        for (const auto* instanceID : {"lastfm", "files"}) {
            database.insert(ChannelOutbox{.id = platform::UUID::random(),
                                          .listenID = listen.id,
                                          .channelID = ChannelInstanceID{instanceID},
                                          .status = OutboxStatus::completed});
            database.insert(ChannelPublication{.id = platform::UUID::random(),
                                               .listenID = listen.id,
                                               .channelID = ChannelInstanceID{instanceID},
                                               .publishedAt = now});
        }
        // Loads last, so the cache starts with both rows and their credentials in place.
        registry.loadInstances();
    }

    // Works for record types with a channelID and returns one entry per record, in the order of
    // the fetch. Tests that expect two entries therefore compare without order.
    template <class R>
    std::vector<std::string> channelsWith() {
        std::vector<std::string> ids;
        for (const auto& record : database.fetchAll<R>())
            ids.push_back(record.channelID.rawValue);
        return ids;
    }

    // Reads through a new ChannelKeychain, so the answer comes from the keychain and not from
    // anything the registry has cached.
    bool hasCredential(const std::string& instanceID) {
        return ChannelKeychain(ChannelInstanceID{instanceID}).string(fakeChannelCredentialKey).has_value();
    }
};

TEST_F(ChannelRegistryRemovalTest, KeepsThePublicationsUnlessAskedButAlwaysDeletesOutboxAndCredentials) {
    registry.removeInstance(ChannelInstanceID{"lastfm"}, false);

    EXPECT_THAT(channelsWith<ChannelOutbox>(), ElementsAre("files"));
    EXPECT_THAT(channelsWith<ChannelPublication>(), UnorderedElementsAre("lastfm", "files"));
    EXPECT_FALSE(hasCredential("lastfm"));
    EXPECT_TRUE(hasCredential("files"));
    EXPECT_THAT(idsOf(instances.fetchAll()), ElementsAre("files"));
    EXPECT_EQ(registry.instance(ChannelInstanceID{"lastfm"}), nullptr);
    EXPECT_THAT(idsOf(registry.allChannelInstances()), ElementsAre("files"));

    registry.removeInstance(ChannelInstanceID{"files"}, true);

    EXPECT_THAT(channelsWith<ChannelOutbox>(), IsEmpty());
    // Publications are deleted for the removed instance alone. Those of "lastfm" outlive their
    // instance, since its removal did not ask for them.
    EXPECT_THAT(channelsWith<ChannelPublication>(), ElementsAre("lastfm"));
    EXPECT_THAT(registry.allChannelInstances(), IsEmpty());
}

TEST_F(ChannelRegistryRemovalTest, AnUnknownInstanceIsRefusedBeforeAnythingIsDeleted) {
    // Asks for the associated data as well, the widest deletion there is, and still no record may
    // go.
    expectRegistryError([&] { registry.removeInstance(ChannelInstanceID{"maloja"}, true); },
                        ChannelRegistryError::InstanceNotFound{ChannelInstanceID{"maloja"}});

    EXPECT_THAT(channelsWith<ChannelOutbox>(), UnorderedElementsAre("lastfm", "files"));
    EXPECT_THAT(channelsWith<ChannelPublication>(), UnorderedElementsAre("lastfm", "files"));
    EXPECT_EQ(instances.fetchAll().size(), 2u);
}

TEST_F(ChannelRegistryRemovalTest, AKeychainThatCannotDeleteDoesNotKeepTheInstance) {
    // Set after the fixture has stored the credentials and loaded the registry, so that the
    // failure meets the removal and not the setup.
    keychain().setFailure(platform::KeychainErrorCode::interactionNotAllowed);

    registry.removeInstance(ChannelInstanceID{"lastfm"}, true);

    EXPECT_THAT(idsOf(instances.fetchAll()), ElementsAre("files"));
    EXPECT_EQ(registry.instance(ChannelInstanceID{"lastfm"}), nullptr);
}

TEST_F(ChannelRegistryRemovalTest, ARowThatCannotBeDeletedStaysInTheCacheAfterItsDataWent) {
    auto failing = instances;
    // The persistence is a set of replaceable functions. Changing the copy leaves `instances`
    // intact for the checks.
    failing.remove = [](const ChannelInstanceID&) { throw std::runtime_error("disk I/O error"); };
    auto registryOverFailingRows = makeRegistry(failing);
    // This registry has a cache of its own. Without the load it would refuse the removal with
    // InstanceNotFound and never reach the failing function.
    registryOverFailingRows.loadInstances();

    EXPECT_THROW(registryOverFailingRows.removeInstance(ChannelInstanceID{"lastfm"}, true),
                 std::runtime_error);

    // The row is deleted last, so by the time it fails the outbox entries, publications and
    // credential are gone. The entry stays in the cache because the row is still stored, and a
    // later removal still finds the instance.
    EXPECT_NE(registryOverFailingRows.instance(ChannelInstanceID{"lastfm"}), nullptr);
    EXPECT_THAT(channelsWith<ChannelOutbox>(), ElementsAre("files"));
    EXPECT_THAT(channelsWith<ChannelPublication>(), ElementsAre("files"));
    EXPECT_FALSE(hasCredential("lastfm"));
}

TEST_F(ChannelRegistryTest, AnUpdateStoresTheRowAndRebuildsTheChannel) {
    store("lastfm", ChannelType::lastfm, 0, true);
    store("files", ChannelType::files, 1);
    registry.loadInstances();
    const auto before = registry.instance(ChannelInstanceID{"lastfm"});
    auto renamed = *instances.fetch(ChannelInstanceID{"lastfm"});
    renamed.displayName = "My scrobbles";
    renamed.config = {{"autoPublish", "false"}};

    registry.updateInstance(renamed);

    EXPECT_EQ(instances.fetch(renamed.instanceID), renamed);
    const auto after = registry.instance(renamed.instanceID);
    // The pointers differ because the channel is rebuilt with the new name and configuration. A
    // channel fetched before the update stays a separate object.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->displayName(), "My scrobbles");
    EXPECT_EQ(after->config(), renamed.config);

    auto clash = renamed;
    // Takes the name of the other stored instance, which makes the database refuse the update.
    clash.displayName = "Stored files";
    EXPECT_THROW(registry.updateInstance(clash), std::exception);
    // The same pointer as before: the cache is changed after the database has accepted the row, so
    // the old channel and row remain in force.
    EXPECT_EQ(registry.instance(renamed.instanceID), after) << "a failed update keeps the entry";
    EXPECT_EQ(registry.allChannelInstances().front(), renamed);

    auto unknown = renamed;
    unknown.instanceID = ChannelInstanceID{"maloja"};
    expectRegistryError([&] { registry.updateInstance(unknown); },
                        ChannelRegistryError::InstanceNotFound{ChannelInstanceID{"maloja"}});
}

TEST_F(ChannelRegistryTest, EnablingStoresTheFlagAndKeepsTheChannel) {
    store("lastfm", ChannelType::lastfm, 0);
    giveCredential("lastfm");
    registry.loadInstances();
    const auto channel = registry.instance(ChannelInstanceID{"lastfm"});

    registry.setEnabled(ChannelInstanceID{"lastfm"}, true);

    EXPECT_TRUE(instances.fetch(ChannelInstanceID{"lastfm"})->isEnabled);
    // Compares the channel pointer itself. Enabling changes the flag without rebuilding the
    // channel, and the configured state found at the load is kept too.
    EXPECT_THAT(registry.enabledInstances(), ElementsAre(channel));
    EXPECT_TRUE(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"}));
    // The factory knows this type, but no such instance is stored, and enabling does not create
    // one.
    expectRegistryError([&] { registry.setEnabled(ChannelInstanceID{"files"}, true); },
                        ChannelRegistryError::InstanceNotFound{ChannelInstanceID{"files"}});
}

TEST_F(ChannelRegistryTest, ObserversGetTheCurrentListAndThenTheWholeListAfterEveryChange) {
    store("lastfm", ChannelType::lastfm, 0);
    // Subscribes before the load, so its first list is empty and the load arrives as a change.
    auto early = registry.observeInstances();

    registry.loadInstances();
    auto late = registry.observeInstances();
    const auto added = registry.addInstance(ChannelType::files, "Files", {});
    registry.setEnabled(added, true);
    registry.removeInstance(ChannelInstanceID{"lastfm"}, false);

    std::vector<std::vector<std::string>> earlyLists;
    // The lists are read after all changes have been made, which shows that they wait in the
    // stream. The five are the empty start, the load, the add, the enabling and the removal; the
    // third and fourth have equal identifiers and differ in the enabled flag.
    for (int i = 0; i < 5; ++i)
        earlyLists.push_back(idsOf(*early.next({})));
    EXPECT_THAT(earlyLists, ElementsAre(IsEmpty(), ElementsAre("lastfm"), ElementsAre("lastfm", "files"),
                                        ElementsAre("lastfm", "files"), ElementsAre("files")));
    // The later stream starts with the state at its subscription and does not repeat what came
    // before.
    EXPECT_THAT(idsOf(*late.next({})), ElementsAre("lastfm"));
    EXPECT_THAT(idsOf(*late.next({})), ElementsAre("lastfm", "files"));
}

TEST_F(ChannelRegistryTest, AFinishedStreamIsNoLongerFed) {
    auto stream = registry.observeInstances();
    stream.finish();

    registry.loadInstances();

    // Ends at once: after finish neither the list delivered on subscribing nor that of the load
    // comes out.
    EXPECT_EQ(stream.next({}), std::nullopt);
}

TEST_F(ChannelRegistryTest, WaitingEndsWhenTheFirstLoadFailsAndAtOnceFromThenOn) {
    auto failing = instances;
    failing.fetchAll = []() -> std::vector<ChannelInstance> {
        throw std::runtime_error("database is locked");
    };
    auto registryOverFailingRows = makeRegistry(failing);
    // The thread may start waiting before or after the load below. Both orders must end, so the
    // test needs no synchronisation between them.
    auto waiting = std::async(std::launch::async, [&] { registryOverFailingRows.waitUntilReady({}); });

    // The caller of the load gets the exception, while those waiting are released all the same;
    // otherwise one failed load would block them for good.
    EXPECT_THROW(registryOverFailingRows.loadInstances(), std::runtime_error);

    // The time limit turns a wait that never ends into a failed check. A working registry returns
    // long before it.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NO_THROW(registryOverFailingRows.waitUntilReady({}));
    EXPECT_THAT(registryOverFailingRows.allChannelInstances(), IsEmpty());
}

TEST_F(ChannelRegistryTest, AWaitEndsWithCancellationWhenItsTaskIsStopped) {
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { registry.waitUntilReady(stop.get_token()); });

    // No load takes place, so the stop request is the one thing that can end the wait. It may come
    // before the thread has begun to wait, and a token that is already stopped must cancel too.
    stop.request_stop();

    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The exception was thrown on the other thread; get() throws it again here.
    EXPECT_THROW(waiting.get(), platform::CancellationError);
}

TEST_F(ChannelRegistryTest, WhileNothingIsLoadedTheLegacySettingsAnswerForATypeAndThenNoLonger) {
    // "lastfm:2" counts because a colon follows the raw value. "filesystem" merely begins with
    // "files", so a plain prefix comparison would wrongly enable that type.
    defaults->set("enabledChannels", std::vector<std::string>{"lastfm:2", "filesystem"});
    giveCredential("lastfm");

    EXPECT_TRUE(registry.isEnabled(ChannelType::lastfm));
    EXPECT_FALSE(registry.isEnabled(ChannelType::files))
        << "only the raw value or the raw value and a colon count";
    EXPECT_TRUE(registry.isConfigured(ChannelType::lastfm));
    EXPECT_FALSE(registry.isConfigured(ChannelType::spotify));

    // From here on the stored rows contradict the legacy setting: it still lists "lastfm", but the
    // row is disabled.
    store("lastfm", ChannelType::lastfm, 0, false);
    store("lbCompatible", ChannelType::lbCompatible, 1, true);
    ChannelKeychain(ChannelInstanceID{"lastfm"}).deleteAll();
    // Gives a credential to a type that has no stored instance. The check of the factory could now
    // say yes, so the false expected below shows that it is no longer asked once rows are loaded.
    giveCredential("files");
    registry.loadInstances();

    EXPECT_FALSE(registry.isEnabled(ChannelType::lastfm));
    EXPECT_FALSE(registry.isEnabled(ChannelType::files));
    EXPECT_FALSE(registry.isConfigured(ChannelType::files))
        << "the type check answers only for an empty cache";
}

TEST_F(ChannelRegistryTest, CredentialsStoredAfterTheLoadCountOnceTheStatesAreRefreshed) {
    store("lastfm", ChannelType::lastfm, 0, true);
    registry.loadInstances();
    giveCredential("lastfm");

    // The state was determined at the load and is answered from memory, so the new credential has
    // no effect until the refresh.
    EXPECT_FALSE(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"}));
    registry.refreshConfiguredStates();
    EXPECT_TRUE(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"}));
    EXPECT_TRUE(registry.isConfigured(ChannelType::lastfm));
}

TEST_F(ChannelRegistryTest, AnUnreadableKeychainCountsAsNotConfigured) {
    store("lastfm", ChannelType::lastfm, 0, true);
    giveCredential("lastfm");
    // Set after the credential is stored and before the load, so that the channel's check during
    // the load meets the failure.
    keychain().setFailure(platform::KeychainErrorCode::interactionNotAllowed);

    // One channel whose check fails must not make the whole load throw; its instance is listed as
    // not configured.
    registry.loadInstances();

    EXPECT_FALSE(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"}));
}

TEST_F(ChannelRegistryTest, RegeneratesTheExportFilesOfAnEnabledFilesInstanceOnlyAndDropsItsFailure) {
    store("files", ChannelType::files, 0, false);
    store("lastfm", ChannelType::lastfm, 1, true);
    registry.loadInstances();

    registry.regenerateAllExportFiles();
    // The files instance is disabled and the enabled one does not export files, so no call may
    // reach the script.
    EXPECT_THAT(script->calls(), IsEmpty());

    registry.setEnabled(ChannelInstanceID{"files"}, true);
    script->setFailure("regenerateAllMonthFiles", std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_NO_THROW(registry.regenerateAllExportFiles());
    // The call is recorded although it fails. Exactly one entry also shows that enabling the
    // instance did not start an export by itself.
    EXPECT_THAT(script->calls(), ElementsAre(FakeChannelScript::Call{
                                     "regenerateAllMonthFiles", ChannelInstanceID{"files"}, {}}));
}

// Uses no fixture, because the test value answers without a database or keychain.
TEST(ChannelRegistryTestValue, AnswersQueriesNeutrallyAndYieldsOneEmptyList) {
    const auto registry = ChannelRegistryKey::testValue();

    EXPECT_THAT(registry.enabledInstances(), IsEmpty());
    EXPECT_FALSE(registry.isInstanceConfigured(ChannelInstanceID{"lastfm"}));
    EXPECT_NO_THROW(registry.waitUntilReady({}));
    auto stream = registry.observeInstances();
    EXPECT_THAT(stream.next({}), ::testing::Optional(IsEmpty()));
    // An empty optional marks the end of the stream, as opposed to the empty list delivered before
    // it.
    EXPECT_EQ(stream.next({}), std::nullopt);
}

} // namespace
} // namespace orvell
