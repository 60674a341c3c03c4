/*
 * Exercises the post dialog's reducer through a TestStore, where each send or receive states the
 * change it expects. The keychain and the client are replaced by stubs that read and write the
 * fixture's fields, so a test steers an outcome by setting a field and then looks at what was
 * published and stored. Posting answers asynchronously, so a test that depends on the order of
 * edit and answer has to hold the answer back itself.
 */
#include "core/features/manualpost/ActivityPubPostDialogFeature.h"

#include "core/channels/activitypub/ActivityPubClient.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/posting/TemplateEditor.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = ActivityPubPostDialogFeature;
using State = Feature::State;

class ActivityPubPostDialogFeatureTest : public ::testing::Test {
protected:
    static State editing(std::string text) {
        return State{.track = sampleListen(), .postText = std::move(text)};
    }

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    std::optional<std::string> accessToken = "token";
    std::optional<std::string> serverHost = "mastodon.example";
    std::vector<std::pair<std::string, ActivityPubPostVisibility>> published;
    // Does nothing unless a test replaces it to keep a post on its way.
    std::function<void()> beforeAnswer = [] {};
    // Declared last, so it is destroyed first, while the fields its lambdas reach through `this`
    // still exist.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        auto keychain = ActivityPubKeychainClientKey::testValue();
        // Reads the field at each call, so a test can take the token away or give it back between
        // two posts.
        keychain.accessToken = [this] { return accessToken; };
        keychain.serverURL = [] { return std::optional<std::string>("https://mastodon.example"); };
        keychain.serverHost = [this] { return serverHost; };
        values.set<ActivityPubKeychainClientKey>(keychain);
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
        auto client = ActivityPubClientKey::testValue();
        client.publishPost = [this](const std::string&, const std::string&, const std::string& text,
                                    ActivityPubPostVisibility visibility, const std::string&,
                                    std::stop_token) {
            // Comes before the recording, so while this blocks, `published` stays empty and no
            // answer is sent.
            beforeAnswer();
            published.emplace_back(text, visibility);
            return std::string("12345");
        };
        values.set<ActivityPubClientKey>(client);
    }};
};

TEST_F(ActivityPubPostDialogFeatureTest, TheDialogStartsFromTheStoredTemplateAndDefaultVisibility) {
    platform::TestStore<Feature> store(State{.track = sampleListen()});
    // With nothing stored, only the text changes: the state already starts out public.
    store.send(Feature::OnAppear{}, [](State& state) { state.postText = std::string(defaultPostTemplate); });

    settings->set(Feature::templateSetting, std::string("{{title}} again"));
    settings->set(Feature::visibilitySetting, std::string("unlisted"));
    // A second OnAppear reads both settings afresh and replaces what the first one had loaded.
    store.send(Feature::OnAppear{}, [](State& state) {
        state.postText = "{{title}} again";
        state.visibility = ActivityPubPostVisibility::unlisted;
    });
}

TEST_F(ActivityPubPostDialogFeatureTest, PostIsPossibleOnlyForAFullyResolvedPostWithinTheLimit) {
    // 20 + 400 = 420 characters long, so a plain count would put both link cases below far over
    // the limit.
    const std::string link = "https://example.org/" + std::string(400, 'x');
    struct Case {
        std::string text;
        bool canPost;
    };
    // Covers three reasons for refusal: a token that stays unresolved, a text that is empty or
    // only whitespace, and a count above 500. The limit itself is allowed, so 500 letters pass and
    // 501 fail.
    const std::vector<Case> cases{
        {"{{title}} by {{artist}}", true},
        {"{{title}} {{spotifyURL}}", false},
        {"{{nothing}}", false},
        {"", false},
        {"  \n ", false},
        {std::string(500, 'a'), true},
        {std::string(501, 'a'), false},
        // A link counts as 23 characters, however long.
        {std::string(476, 'a') + " " + link, true},
        {std::string(477, 'a') + " " + link, false},
    };
    for (const auto& step : cases) {
        // Cut to 40 characters, so the long cases don't flood a failure message.
        SCOPED_TRACE(step.text.substr(0, 40));
        EXPECT_EQ(editing(step.text).canPost(), step.canPost);
    }
    // This text could be posted as it stands, so the refusal comes from isPosting alone.
    auto posting = editing("{{title}}");
    posting.isPosting = true;
    EXPECT_FALSE(posting.canPost());
}

TEST_F(ActivityPubPostDialogFeatureTest, ASentPostKeepsTheTemplateAsEditedMeanwhileAndClosesItsDialog) {
    std::promise<void> edited;
    // Shared because std::function needs a copyable callable, which a lambda holding a plain
    // std::future is not.
    auto editedFuture = edited.get_future().share();
    beforeAnswer = [editedFuture] { editedFuture.wait(); };
    platform::TestStore<Feature> store(editing("{{title}} by {{artist}}"));

    store.send(Feature::VisibilityChanged{ActivityPubPostVisibility::privateVisibility},
               [](State& state) { state.visibility = ActivityPubPostVisibility::privateVisibility; });
    store.send(Feature::PostTapped{}, [](State& state) { state.isPosting = true; });
    store.send(Feature::PostTextChanged{"{{title}}!"}, [](State& state) { state.postText = "{{title}}!"; });
    // Releases the stub only once the edit is in the state. Without this wait the answer could
    // come before the edit, and the test would no longer show which text is stored.
    edited.set_value();
    store.receive(Feature::PostSucceeded{}, [](State& state) { state.isClosed = true; });

    ASSERT_EQ(published.size(), 1u);
    // The post carries the text as rendered at the tap, while the template stored below is the
    // later edit with its token unfilled.
    EXPECT_EQ(published[0].first, "Teardrop by Massive Attack");
    EXPECT_EQ(published[0].second, ActivityPubPostVisibility::privateVisibility);
    EXPECT_EQ(settings->stringValue(Feature::templateSetting), "{{title}}!");
    // Choosing a visibility for one post leaves the default unset.
    EXPECT_EQ(settings->stringValue(Feature::visibilitySetting), std::nullopt);
}

TEST_F(ActivityPubPostDialogFeatureTest, AFailedPostShowsWhyKeepsTheTextAndCanBeSentAgain) {
    // Without a token the submission throws, and the exception's message is what the dialog shows.
    accessToken.reset();
    platform::TestStore<Feature> store(editing("{{title}}"));

    store.send(Feature::PostTapped{}, [](State& state) { state.isPosting = true; });
    store.receive(Feature::PostFailed{"Not connected to any server"}, [](State& state) {
        state.isPosting = false;
        state.error = "Not connected to any server";
    });
    accessToken = "token";
    // The second tap is accepted because the failure cleared isPosting; it also removes the old
    // error before the new answer is known.
    store.send(Feature::PostTapped{}, [](State& state) {
        state.isPosting = true;
        state.error.reset();
    });
    store.receive(Feature::PostSucceeded{}, [](State& state) { state.isClosed = true; });
    EXPECT_EQ(settings->stringValue(Feature::templateSetting), "{{title}}");
}

TEST_F(ActivityPubPostDialogFeatureTest, TheTitleNamesTheServer) {
    EXPECT_EQ(Feature::windowTitle(), "Post to mastodon.example");
    // The title asks the keychain on each call, so the missing host shows at once and the general
    // name takes its place.
    serverHost.reset();
    EXPECT_EQ(Feature::windowTitle(), "Post to Mastodon");
}

} // namespace
} // namespace orvell
