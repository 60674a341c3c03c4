/*
 * Tests when a manual scrobble is offered and what the three track actions do. The offer rule is
 * run over a table of publications, outbox entries and ages. The actions run against a test
 * environment that sets the clock and settings and records opened addresses and pasteboard texts.
 * Several tests build an action first and change its inputs afterwards, which shows that nothing
 * is fixed at construction.
 */
#include "core/channels/scrobbling/ScrobbleTrackActions.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using std::chrono::seconds;

const ChannelInstanceID instance{"maloja"};

// Belongs to the sample listen but takes any instance, so a row can also hold a record of an
// instance other than the one asked about.
ChannelPublication publicationFor(const std::string& instanceID) {
    return {.listenID = sampleListen().listen.id, .channelID = ChannelInstanceID{instanceID}};
}

ChannelOutbox entryFor(const std::string& instanceID, OutboxStatus status) {
    return {
        .listenID = sampleListen().listen.id, .channelID = ChannelInstanceID{instanceID}, .status = status};
}

struct OfferCase {
    std::string name;
    std::vector<ChannelPublication> publications;
    std::vector<ChannelOutbox> outboxEntries;
    // Time between the recognition of the listen and the moment of asking.
    seconds age;
    bool offered;
};

TEST(CanOfferManualScrobble, OnlyForAnUnpublishedListenNotWaitingInTheOutboxAndOldEnough) {
    // The rows run with a delay of 300 s. Offered rows sit exactly on that bound, while rows
    // refused for a publication or a waiting entry use 3600 s, so that age cannot be the cause.
    // The last row shows that instance ids are compared whole: "maloja:1A2B" does not count for
    // "maloja".
    const std::vector<OfferCase> cases{
        {"no entry, old enough", {}, {}, seconds(300), true},
        {"no entry, one second too young", {}, {}, seconds(299), false},
        {"published, even though its entry failed",
         {publicationFor("maloja")},
         {entryFor("maloja", OutboxStatus::failed)},
         seconds(3600),
         false},
        {"pending", {}, {entryFor("maloja", OutboxStatus::pending)}, seconds(3600), false},
        {"in flight", {}, {entryFor("maloja", OutboxStatus::inFlight)}, seconds(3600), false},
        {"failed", {}, {entryFor("maloja", OutboxStatus::failed)}, seconds(300), true},
        {"completed without publication",
         {},
         {entryFor("maloja", OutboxStatus::completed)},
         seconds(300),
         true},
        {"another instance's publication and entry",
         {publicationFor("maloja:1A2B")},
         {entryFor("maloja:1A2B", OutboxStatus::pending)},
         seconds(300),
         true},
    };
    for (const auto& testCase : cases) {
        auto listen = sampleListen();
        listen.publications = testCase.publications;
        listen.outboxEntries = testCase.outboxEntries;
        // Derived from the listen's own recognition date, so the result does not depend on the
        // real clock.
        const auto now = listen.listen.recognizedAt + testCase.age;
        // The row's name goes into the failure message, as all rows share this one assertion.
        EXPECT_EQ(canOfferManualScrobble(listen, instance, now, 300), testCase.offered) << testCase.name;
    }
}

class ScrobbleTrackActionsTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with an environment of its
    // own.
    ChannelTestEnvironment environment;
};

TEST_F(ScrobbleTrackActionsTest, TheManualScrobbleReadsTheDelayAndTheDateAtEveryEvaluation) {
    std::vector<platform::UUID> written;
    const auto action = manualScrobbleAction(instance, [&](const TrackWithContext& listen, std::stop_token) {
        written.push_back(listen.listen.id);
    });
    const auto listen = sampleListen();
    // At 60 s of age the default delay of 300 s refuses the listen. Once the setting is 60 the
    // same action offers it, since 60 >= 60.
    environment.client().setNow(listen.listen.recognizedAt + seconds(60));

    EXPECT_EQ(action.id, "scrobble");
    EXPECT_EQ(action.label(listen), "Scrobble track");
    EXPECT_EQ(action.systemImage, "arrow.up.circle");
    EXPECT_FALSE(action.isAvailable(listen)) << "300 s by default";
    environment.settings().set("publishDelay", 60.0);
    EXPECT_TRUE(action.isAvailable(listen));
    EXPECT_TRUE(action.isEnabled(listen));

    action.perform(listen, {});
    // Exactly one entry: the availability checks before must not have run the write.
    EXPECT_EQ(written, std::vector{listen.listen.id});
}

TEST_F(ScrobbleTrackActionsTest, AManualScrobblePassesOnWhatTheWriteThrows) {
    const auto action = manualScrobbleAction(
        instance, [](const TrackWithContext&, std::stop_token) { throw std::runtime_error("refused"); });
    // The write itself is what the action performs, so its exception arrives with its type
    // unchanged.
    EXPECT_THROW(action.perform(sampleListen(), {}), std::runtime_error);
}

TEST_F(ScrobbleTrackActionsTest, ShowAndCopyWorkOnTheTrackURLAndCopyTextAsItStands) {
    std::optional<std::string> page;
    // Captures the variable by reference. Both actions hold copies of this function, yet all of
    // them see the page assigned further down.
    const TrackURL trackURL = [&page](const TrackWithContext&) { return page; };
    const auto show = showTrackAction("Show", trackURL);
    const auto copy = copyLinkAction("Copy", trackURL);
    auto listen = sampleListen();
    // The brackets here and the parentheses in the title are Markdown syntax, so the expected link
    // text shows that neither is escaped.
    listen.track.artist = "Sigur [Rós]";
    listen.track.title = "Hoppípolla (live)";

    EXPECT_FALSE(show.isAvailable(listen));
    EXPECT_FALSE(copy.isAvailable(listen));
    // Performed although unavailable, to cover a page that disappears between the offer and the
    // click: nothing may be opened or copied.
    show.perform(listen, {});
    copy.subActions.at(0).perform(listen, {});
    EXPECT_TRUE(environment.openedURLs().empty());
    EXPECT_TRUE(environment.pasteboardTexts().empty());

    page = "https://example.org/track/1";
    EXPECT_TRUE(show.isAvailable(listen));
    EXPECT_TRUE(copy.isAvailable(listen));
    EXPECT_EQ(show.label(listen), "Show");
    show.perform(listen, {});
    // An assertion that ends the test, because the indexing below would be undefined with fewer
    // sub-actions.
    ASSERT_EQ(copy.subActions.size(), 2u);
    EXPECT_EQ(copy.subActions[0].id, "copyPlainURL");
    EXPECT_EQ(copy.subActions[0].label, "Plain URL");
    EXPECT_EQ(copy.subActions[1].id, "copyMarkdown");
    EXPECT_EQ(copy.subActions[1].label, "Markdown");
    for (const auto& subAction : copy.subActions)
        subAction.perform(listen, {});

    // One address in each list also proves that the runs without a page left nothing behind. The
    // texts follow the order of the sub-actions, plain before Markdown.
    EXPECT_EQ(environment.openedURLs(), std::vector<std::string>{"https://example.org/track/1"});
    EXPECT_THAT(environment.pasteboardTexts(),
                testing::ElementsAre("https://example.org/track/1",
                                     "[Sigur [Rós] - Hoppípolla (live)](https://example.org/track/1)"));
}

} // namespace
} // namespace orvell
