/*
 * Drives the Bluesky post dialog through a TestStore with the registry, publication store, client
 * and keychain replaced by fakes. The fakes share the fixture's members: they read stored, answer,
 * handle and failUpdate when called, and record what was sent and saved in posted and
 * storedPublications. A test therefore sets these members, sends actions, receives the ones the
 * effects answer with, and then looks at the records. No network or database is touched by the
 * replaced functions.
 */
#include "core/features/manualpost/BlueskyPostDialogFeature.h"

#include "core/channels/bluesky/BlueskyClient.h"
#include "core/channels/bluesky/BlueskyError.h"
#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/framework/testing/FakeChannel.h"
#include "core/channels/posting/TemplateEditor.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = BlueskyPostDialogFeature;
using State = Feature::State;

const std::string postURI = "at://did:plc:alice/app.bsky.feed.post/3k";

class BlueskyPostDialogFeatureTest : public ::testing::Test {
protected:
    static State editing(std::string text) {
        return State{.track = sampleListen(), .postText = std::move(text)};
    }

    // The instance ID "bluesky" also appears in the publication record that a sent post is
    // expected to leave.
    ChannelInstance blueskyInstance(ChannelInstance::Configuration config) const {
        return {.instanceID = ChannelInstanceID{"bluesky"},
                .channelType = ChannelType::bluesky,
                .displayName = "Bluesky",
                .config = std::move(config)};
    }

    // Starts from the test values and replaces only the functions the dialog calls. The lambdas
    // hold the fixture's pointer, not copies of its rows, so changes made to stored after this
    // call are still seen.
    Feature feature() {
        Feature feature;
        feature.registry = ChannelRegistryKey::testValue();
        feature.registry.instancesOfType = [this](ChannelType type) {
            std::vector<OutputChannelPtr> channels;
            for (const auto& row : stored) {
                if (row.channelType == type)
                    channels.push_back(std::make_shared<testing::FakeChannel<ChannelType::bluesky>>(
                        row, ChannelKeychain(row.instanceID),
                        std::make_shared<testing::FakeChannelScript>()));
            }
            return channels;
        };
        feature.registry.allChannelInstances = [this] { return stored; };
        feature.registry.updateInstance = [this](const ChannelInstance& instance) {
            // The same flag makes the publication store throw, so one switch fails both writes
            // that follow a sent post.
            if (failUpdate) throw std::runtime_error("disk full");
            for (auto& row : stored) {
                // Replaces the whole row, as a real save of an instance would; a field written
                // back with an old value would show up in stored.
                if (row.instanceID == instance.instanceID) row = instance;
            }
        };
        feature.publications = ChannelPublicationPersistenceKey::testValue();
        feature.publications.store = [this](const platform::UUID& listenID,
                                            const ChannelInstanceID& instanceID,
                                            const std::optional<std::string>& externalID,
                                            const std::optional<std::string>&) {
            if (failUpdate) throw std::runtime_error("disk full");
            storedPublications.push_back(listenID.toString() + " " + instanceID.rawValue + " " + *externalID);
        };
        return feature;
    }

    std::vector<ChannelInstance> stored;
    bool failUpdate = false;
    std::vector<std::string> storedPublications;
    // Stands for the service's reply: it returns the post's URI, or throws to make the post fail.
    std::function<std::string(const std::string&)> answer = [](const std::string&) { return postURI; };
    std::vector<std::string> posted;
    // Two leading at signs, so that the title test can prove they are reduced to one.
    std::optional<std::string> handle = "@@alice.bsky.social";
    // Declared last, so it is destroyed first, while the members its lambdas read still exist.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto client = BlueskyClientKey::testValue();
        client.createPost = [this](const std::string& text, std::stop_token) {
            // Recorded before the answer is asked for, so a post that then fails is also listed.
            posted.push_back(text);
            return answer(text);
        };
        values.set<BlueskyClientKey>(client);
        auto keychain = BlueskyKeychainClientKey::testValue();
        keychain.handle = [this] { return handle; };
        values.set<BlueskyKeychainClientKey>(keychain);
    }};
};

TEST_F(BlueskyPostDialogFeatureTest, TheDialogStartsFromTheInstancesTemplateOrTheDefault) {
    // With stored empty there is no Bluesky instance, so the default template is expected.
    platform::TestStore<Feature> store(State{.track = sampleListen()}, feature());
    store.send(Feature::OnAppear{}, [](State& state) { state.postText = std::string(defaultPostTemplate); });

    // The key is present but its value is empty: the user's empty template must win over the
    // default.
    stored = {blueskyInstance({{"manualTemplate", ""}})};
    store.send(Feature::OnAppear{}, [](State& state) { state.postText = ""; });
}

// The Channels window may have saved the instance while the dialog was open: only the template key
// is written, over the instance as it is stored now.
TEST_F(BlueskyPostDialogFeatureTest, ASentPostStoresTheTemplateOverTheCurrentInstanceAndThePublication) {
    stored = {blueskyInstance({{"manualTemplate", "old"}})};
    platform::TestStore<Feature> store(editing("{{title}} by {{artist}}"), feature());
    // Changed after the feature and its state were built. If the dialog wrote back an instance it
    // had read earlier, these two changes would be lost.
    stored[0].config["autoPost"] = "true";
    stored[0].displayName = "Renamed meanwhile";

    store.send(Feature::PostTapped{}, [](State& state) { state.isPosting = true; });
    // No state change is expected here: the dialog stays open and isPosting stays true until the
    // writes are done and Finished arrives.
    store.receive(Feature::PostSucceeded{postURI});
    store.receive(Feature::Finished{}, [](State& state) { state.isClosed = true; });

    // The client gets the rendered text, while the registry below gets the template with its
    // placeholders.
    EXPECT_EQ(posted, std::vector<std::string>{"Teardrop by Massive Attack"});
    EXPECT_EQ(stored[0].config.at("manualTemplate"), "{{title}} by {{artist}}");
    EXPECT_EQ(stored[0].config.at("autoPost"), "true");
    EXPECT_EQ(stored[0].displayName, "Renamed meanwhile");
    EXPECT_EQ(storedPublications,
              std::vector<std::string>{sampleListen().listen.id.toString() + " bluesky " + postURI});
}

TEST_F(BlueskyPostDialogFeatureTest, FailingToStoreAfterASentPostStillCloses) {
    stored = {blueskyInstance({})};
    // Both writes now throw, yet Finished must still arrive, because the post is already out and
    // can't be taken back.
    failUpdate = true;
    platform::TestStore<Feature> store(editing("{{title}}"), feature());

    store.send(Feature::PostTapped{}, [](State& state) { state.isPosting = true; });
    store.receive(Feature::PostSucceeded{postURI});
    store.receive(Feature::Finished{}, [](State& state) { state.isClosed = true; });
    EXPECT_TRUE(storedPublications.empty());
}

TEST_F(BlueskyPostDialogFeatureTest, AFailedPostSaysWhyAndASignedOutAccountIsToldToReconnect) {
    struct Case {
        std::function<std::string(const std::string&)> answer;
        std::string message;
    };
    // The first two cases share the reconnect text. The third shows that other Bluesky errors keep
    // their own message.
    const std::vector<Case> cases{
        {[](const std::string&) -> std::string { throw BlueskyError(BlueskyError::Case::tokenExpired); },
         "Session expired. Please reconnect in Bluesky channel settings."},
        {[](const std::string&) -> std::string { throw BlueskyError(BlueskyError::Case::notAuthenticated); },
         "Session expired. Please reconnect in Bluesky channel settings."},
        {[](const std::string&) -> std::string { throw BlueskyError(BlueskyError::Case::rateLimited); },
         "Rate limited. Please try again later."},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.message);
        answer = step.answer;
        // A new store for each case, so that the error left by the case before doesn't appear in
        // the expected state.
        platform::TestStore<Feature> store(editing("{{title}}"), feature());
        store.send(Feature::PostTapped{}, [](State& state) { state.isPosting = true; });
        store.receive(Feature::PostFailed{step.message}, [&](State& state) {
            state.isPosting = false;
            state.error = step.message;
        });
    }
}

TEST_F(BlueskyPostDialogFeatureTest, TheLimitIsThreeHundredCharactersAndThreeThousandBytes) {
    struct Case {
        std::string text;
        bool canPost;
    };
    std::string emoji;
    // Each family is one grapheme built from four emoji of 4 bytes and three joiners of 3 bytes,
    // 25 bytes in all. Three hundred of them make 300 characters but 7500 bytes.
    for (int i = 0; i < 300; ++i)
        emoji += "👩‍👩‍👧‍👦";
    // The first two rows sit on either side of the 300-character limit. The row with
    // {{spotifyURL}} is short and not blank, so only the check for unresolved placeholders can
    // refuse it.
    const std::vector<Case> cases{
        {std::string(300, 'a'), true},
        {std::string(301, 'a'), false},
        {"", false},
        {" \n\n ", false},
        {"{{spotifyURL}} {{title}}", false},
        // 300 characters, but far more than 3000 bytes.
        {emoji, false},
    };
    for (const auto& step : cases) {
        // Cut to 30 bytes to keep the trace of the long cases readable.
        SCOPED_TRACE(step.text.substr(0, 30));
        EXPECT_EQ(editing(step.text).canPost(), step.canPost);
    }
    // Shows that the emoji case was refused for its bytes, not for its character count.
    EXPECT_EQ(editing(emoji).characterCount(), 300u);
}

TEST_F(BlueskyPostDialogFeatureTest, TheTitleShowsTheHandleWithOneAt) {
    EXPECT_EQ(Feature::windowTitle(), "Post to @alice.bsky.social");
    // The keychain fake reads this member at each call, so the second title is built without a
    // handle.
    handle.reset();
    EXPECT_EQ(Feature::windowTitle(), "Post to Bluesky");
}

} // namespace
} // namespace orvell
