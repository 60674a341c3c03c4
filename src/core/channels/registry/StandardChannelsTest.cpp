/*
 * Checks the factory of standardChannelFactory with the real channel types. One test builds a
 * channel of each scrobbling type and watches which keychain it asks for, one looks at the first
 * type on offer, and one stores credentials step by step to see when a type counts as configured.
 * ChannelTestEnvironment holds the settings and keychains that the channels read, so it is created
 * before the factory is used.
 */
#include "core/channels/registry/ChannelRegistry.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

// The display name is simply the instance ID, as these tests do not look at it.
ChannelInstance row(const std::string& instanceID, ChannelType type) {
    return {.instanceID = ChannelInstanceID{instanceID}, .channelType = type, .displayName = instanceID};
}

TEST(StandardChannels, BuildTheScrobblingChannelsWithTheInstancesOwnKeychain) {
    ChannelTestEnvironment environment;
    const auto factory = standardChannelFactory();
    const std::vector<ChannelType> family{ChannelType::lastfm,       ChannelType::listenbrainz,
                                          ChannelType::lbCompatible, ChannelType::maloja,
                                          ChannelType::rocksky,      ChannelType::customRocksky};
    for (const auto type : family) {
        ASSERT_TRUE(factory.serves(type)) << rawValue(type);
        // An ID with a suffix, such as "customRocksky:0A0A", stands for a further instance, while
        // the bare raw value is the type's default instance.
        const auto instanceID = std::string(rawValue(type)) + ":0A0A";
        // Records each ID for which the factory calls the keychain maker.
        std::vector<ChannelInstanceID> keychainsMade;
        const auto channel = factory.makeChannel(row(instanceID, type), [&](const ChannelInstanceID& id) {
            keychainsMade.push_back(id);
            return ChannelKeychain(id);
        });
        ASSERT_NE(channel, nullptr) << instanceID;
        EXPECT_EQ(channel->channelType(), type);
        EXPECT_EQ(channel->instanceID().rawValue, instanceID);
        // Exactly one keychain is made, and for the full instance ID; one made for the bare type
        // would mix the credentials of several instances.
        EXPECT_EQ(keychainsMade, std::vector{ChannelInstanceID{instanceID}});
        // The instance's keychain holds nothing yet, so the channel must not take a credential
        // from elsewhere.
        EXPECT_FALSE(channel->isConfigured()) << instanceID;
    }
}

TEST(StandardChannels, OfferLastFMFirst) {
    const auto available = standardChannelFactory().availableChannels();
    ASSERT_FALSE(available.empty());
    EXPECT_EQ(available.front().channelType, ChannelType::lastfm);
    EXPECT_EQ(available.front().defaultDisplayName(), "Last.fm");
}

struct TypeLevelCase {
    ChannelType type;
    std::string key;
};

TEST(StandardChannels, ATypeIsConfiguredByItsDefaultInstancesCredential) {
    ChannelTestEnvironment environment;
    const auto factory = standardChannelFactory();
    environment.settings().set("lbCompatible1BaseURL", std::string("https://lb.example.org"));
    const std::vector<TypeLevelCase> cases{{ChannelType::lastfm, "sessionKey"},
                                           {ChannelType::listenbrainz, "userToken"},
                                           {ChannelType::lbCompatible, "userToken"},
                                           {ChannelType::maloja, "apiKey"},
                                           {ChannelType::rocksky, "userToken"}};
    for (const auto& testCase : cases) {
        const std::string raw(rawValue(testCase.type));
        // The three checks build on each other: nothing stored, then an item of another instance,
        // then one of the default instance. Their order matters because stored items stay in the
        // environment.
        EXPECT_FALSE(factory.isTypeConfigured(testCase.type)) << raw;
        environment.instanceKeychain(raw + ":0A0A", {{testCase.key, "secret"}});
        EXPECT_FALSE(factory.isTypeConfigured(testCase.type)) << raw << ": another instance's item";
        environment.instanceKeychain(raw, {{testCase.key, ""}});
        EXPECT_TRUE(factory.isTypeConfigured(testCase.type)) << raw << ": an empty item counts";
    }
    // Kept out of the table because the same kind of item under the default instance ID must not
    // make this type configured.
    environment.instanceKeychain("customRocksky", {{"userToken", "secret"}});
    EXPECT_FALSE(factory.isTypeConfigured(ChannelType::customRocksky));
}

} // namespace
} // namespace orvell
