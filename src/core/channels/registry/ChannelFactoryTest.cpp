/*
 * Checks how a channel factory turns a stored row into a channel object, using small channel
 * classes whose constructors differ in what they take. A keychain factory that records each
 * request shows which types cause a keychain to be made. Further tests cover the type-level
 * answers, the standard set of channels, the keychain check for default instances and the
 * classification of rate limit errors.
 */
#include "core/channels/framework/ChannelFactory.h"

#include "core/channels/framework/testing/FakeChannel.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/KeychainKey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a stored row with a display name derived from its identifier, so \"deezer\" becomes
// \"Name of deezer\" and a test can tell it from the type's own \"Default deezer\".
ChannelInstance row(const std::string& instanceID, ChannelType type,
                    ChannelInstance::Configuration config = {}) {
    return {.instanceID = ChannelInstanceID{instanceID},
            .channelType = type,
            .displayName = "Name of " + instanceID,
            .config = std::move(config)};
}

// The three shapes a channel type's constructor takes.
template <ChannelType Type>
class ChannelBase : public OutputChannelOf<ChannelBase<Type>> {
public:
    static constexpr ChannelType type = Type;
    static std::string defaultDisplayName() { return "Default " + std::string(rawValue(Type)); }
    // True for deezer alone, so that a test can see the answer come from the right type rather
    // than from a fixed default.
    static bool isTypeConfigured() { return Type == ChannelType::deezer; }

    bool isConfigured() const override { return true; }
    std::vector<ChannelTrackAction> trackActions() const override { return {}; }
    void write(const TrackWithContext&, std::stop_token) const override {}

protected:
    using OutputChannelOf<ChannelBase<Type>>::OutputChannelOf;
};

// Takes all four arguments, so making one has to ask the keychain factory.
class KeychainChannel final : public ChannelBase<ChannelType::lastfm> {
public:
    KeychainChannel(ChannelInstanceID instanceID, std::string displayName,
                    ChannelInstance::Configuration config, ChannelKeychain keychain)
        : ChannelBase(std::move(instanceID), std::move(displayName), std::move(config)),
          keychain(std::move(keychain)) {}

    // Public so that a test can check which instance and service the keychain was made for.
    ChannelKeychain keychain;
};

// Takes the stored configuration but no keychain.
class ConfiguredChannel final : public ChannelBase<ChannelType::files> {
public:
    ConfiguredChannel(ChannelInstanceID instanceID, std::string displayName,
                      ChannelInstance::Configuration config)
        : ChannelBase(std::move(instanceID), std::move(displayName), std::move(config)) {}
};

// Takes neither configuration nor keychain and passes none on to its base, which is why its
// config() stays empty whatever the row holds.
class LinkChannel final : public ChannelBase<ChannelType::deezer> {
public:
    LinkChannel(ChannelInstanceID instanceID, std::string displayName)
        : ChannelBase(std::move(instanceID), std::move(displayName)) {}
};

class ChannelFactoryTest : public ::testing::Test {
protected:
    // The returned function writes to keychainsMade through this, so it must not outlive the
    // fixture. Every call adds an identifier, even when the same instance is asked for twice.
    KeychainFactory countingKeychainFactory() {
        return [this](const ChannelInstanceID& instanceID) {
            keychainsMade.push_back(instanceID.rawValue);
            return ChannelKeychain(instanceID);
        };
    }

    std::vector<std::string> keychainsMade;
    // The order of this list matters: the test of the offered types expects lastfm, files, deezer.
    ChannelFactory factory{
        {registration<KeychainChannel>(), registration<ConfiguredChannel>(), registration<LinkChannel>()}};
};

TEST_F(ChannelFactoryTest, GivesEachTypeWhatItsConstructorTakesAndAKeychainOnlyToTypesThatTakeOne) {
    const ChannelInstance::Configuration config{{"autoPublish", "false"}};

    const auto link =
        factory.makeChannel(row("deezer", ChannelType::deezer, config), countingKeychainFactory());
    const auto files =
        factory.makeChannel(row("files", ChannelType::files, config), countingKeychainFactory());
    // Checked before the lastfm channel is made, so that a keychain requested needlessly for
    // deezer or files cannot hide behind the one that lastfm needs.
    EXPECT_THAT(keychainsMade, IsEmpty());

    const auto lastfm =
        factory.makeChannel(row("lastfm", ChannelType::lastfm, config), countingKeychainFactory());
    EXPECT_THAT(keychainsMade, ElementsAre("lastfm"));

    ASSERT_TRUE(link && files && lastfm);
    EXPECT_EQ(link->instanceID(), ChannelInstanceID{"deezer"});
    EXPECT_EQ(link->displayName(), "Name of deezer");
    EXPECT_THAT(link->config(), IsEmpty()) << "a link-only channel ignores the stored configuration";
    EXPECT_EQ(link->publishBatchLimit(), std::nullopt);
    EXPECT_EQ(files->config(), config);
    EXPECT_EQ(lastfm->config(), config);
    EXPECT_EQ(dynamic_cast<const KeychainChannel&>(*lastfm).keychain.instanceID(),
              ChannelInstanceID{"lastfm"});
}

// Both rows have the type lastfm and differ only in the identifier, so the services can differ
// only if the factory passes on the row's identifier instead of the type's name.
TEST_F(ChannelFactoryTest, TwoInstancesOfATypeGetAKeychainServiceEach) {
    ChannelFactory several({registration<KeychainChannel>()});
    auto first = row("lastfm", ChannelType::lastfm);
    auto second = row("lastfm:1a2b", ChannelType::lastfm);

    const auto a = several.makeChannel(first, countingKeychainFactory());
    const auto b = several.makeChannel(second, countingKeychainFactory());

    EXPECT_NE(dynamic_cast<const KeychainChannel&>(*a).keychain.service(),
              dynamic_cast<const KeychainChannel&>(*b).keychain.service());
}

// A type without a registration gives a null channel and false answers instead of an exception,
// and the keychain factory is not called for it.
TEST_F(ChannelFactoryTest, MakesNothingForATypeThisBuildDoesNotHave) {
    EXPECT_EQ(factory.makeChannel(row("spotify", ChannelType::spotify), countingKeychainFactory()), nullptr);
    EXPECT_FALSE(factory.serves(ChannelType::spotify));
    EXPECT_FALSE(factory.isTypeConfigured(ChannelType::spotify));
    EXPECT_THAT(keychainsMade, IsEmpty());
}

TEST_F(ChannelFactoryTest, OffersTheTypesInTheOrderTheyWereRegisteredWithTheirTypeLevelAnswers) {
    const auto types = factory.availableChannels();

    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].channelType, ChannelType::lastfm);
    EXPECT_EQ(types[1].channelType, ChannelType::files);
    EXPECT_EQ(types[2].channelType, ChannelType::deezer);
    EXPECT_EQ(types[0].defaultDisplayName(), "Default lastfm");
    EXPECT_TRUE(factory.isTypeConfigured(ChannelType::deezer));
    EXPECT_FALSE(factory.isTypeConfigured(ChannelType::lastfm));
}

// Walks through whatever the standard factory offers, so a newly registered channel is covered
// without a change here. Each must be constructible from a row without configuration and must
// report the type it was registered under.
TEST_F(ChannelFactoryTest, EveryStandardChannelAnswersForItsTypeAndItsInstancesAlike) {
    const auto standard = standardChannelFactory();
    for (const auto& type : standard.availableChannels()) {
        const std::string raw(rawValue(type.channelType));
        const auto channel = standard.makeChannel(row(raw, type.channelType), countingKeychainFactory());
        ASSERT_NE(channel, nullptr) << raw;
        EXPECT_EQ(channel->channelType(), type.channelType) << raw;
        EXPECT_EQ(channel->instanceID(), ChannelInstanceID{raw}) << raw;
    }
}

TEST_F(ChannelFactoryTest, ADefaultInstanceKeychainItemCountsWhenItCanBeReadWhateverItsValue) {
    const auto keychain = std::make_shared<platform::InMemoryKeychain>();
    platform::DependencyScope scope(
        [&](platform::DependencyValues& values) { values.set<platform::KeychainKey>(keychain); });
    // The lookup goes by the identifier that equals the type's raw value. The rocksky item below
    // sits under \"rocksky:0a0a\", so it does not count for rocksky as a type.
    ChannelKeychain(ChannelInstanceID{"maloja"}).set("", "apiKey");
    ChannelKeychain(ChannelInstanceID{"rocksky:0a0a"}).set("token", "userToken");

    EXPECT_TRUE(defaultInstanceHasKeychainItem(ChannelType::maloja, "apiKey"));
    EXPECT_FALSE(defaultInstanceHasKeychainItem(ChannelType::maloja, "userToken"));
    EXPECT_FALSE(defaultInstanceHasKeychainItem(ChannelType::rocksky, "userToken"))
        << "only the instance named by the raw value counts";

    // The same item that counted above now cannot be read, and the answer turns to false instead
    // of an exception.
    keychain->setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    EXPECT_FALSE(defaultInstanceHasKeychainItem(ChannelType::maloja, "apiKey"));
}

// An error that classifies itself, switched by a flag between a rate limit and an ordinary retry,
// with the same message in both cases.
class RateLimitCase : public std::runtime_error, public ClassifiedError {
public:
    explicit RateLimitCase(bool rateLimited) : std::runtime_error("refused"), rateLimited_(rateLimited) {}
    PublishFailure publishFailure() const override {
        return {.kind = rateLimited_ ? PublishFailureKind::rateLimited : PublishFailureKind::retry};
    }

private:
    bool rateLimited_;
};

// The decision rests on the failure kind that a ClassifiedError reports. An error that merely
// carries \"429\" in its text has no such kind and is not taken for a rate limit.
TEST(OutputChannelTest, OnlyARateLimitCaseOfARateLimitedErrorIsARateLimitRefusal) {
    EXPECT_TRUE(isRateLimitRefusal(RateLimitCase(true)));
    EXPECT_FALSE(isRateLimitRefusal(RateLimitCase(false)));
    EXPECT_FALSE(isRateLimitRefusal(std::runtime_error("429")));
}

} // namespace
} // namespace orvell
