/*
 * Widget taps go through a real router whose clients are replaced by recording closures, and the
 * tests check what was opened, fetched and logged. A tap builds a router, hands it a URL and
 * drains the main queue, so its effects are in place when the helper returns. Callbacks, web
 * pages, windows and history reveals are appended to one list, which lets a test check their order
 * as well as their content. The dependency scope has to exist before a router is built, because
 * the router's constructor reads the clients.
 */
#include "core/lifecycle/WidgetOpenRouter.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

platform::ManualMainQueue& mainQueue() {
    // A cast to a reference throws std::bad_cast if the shared queue is of another kind, so a
    // wrong setup fails here instead of leaving queued work undone.
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

const std::string trackID = "6F1A8D5C-2B4E-4C7A-9E3D-1A2B3C4D5E6F";

// The track covers several ways to have or lack a page: Apple Music through the track itself,
// Deezer through an enrichment, Last.fm with an enrichment that is given no URL, and Spotify with
// no enrichment.
TrackWithEnrichments storedTrack() {
    TrackWithEnrichments track;
    track.track.id = *platform::UUID::parse(trackID);
    track.track.appleMusicURL = "https://music.apple.com/track/1";
    ServiceEnrichment deezer;
    deezer.url = "https://www.deezer.com/track/42";
    track.enrichments[ChannelType::deezer] = deezer;
    ServiceEnrichment lastfm;
    track.enrichments[ChannelType::lastfm] = lastfm;
    return track;
}

class WidgetOpenRouterTest : public testing::Test {
protected:
    void SetUp() override { diagnostics.start(); }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.entries())
            lines.push_back(entry.text);
        return lines;
    }

    void open(const std::string& url) {
        // The router has to outlive the drain below, so that work it put on the queue still finds
        // it.
        WidgetOpenRouter router;
        router.router.openURL = [this](const std::string& callback) {
            // The prefix tells a callback URL from a page opened through OpenURLClient, since both
            // end up in the same list.
            opened.push_back("callback " + callback);
        };
        router.router.handle(url);
        mainQueue().drain();
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    std::vector<std::string> opened;
    std::vector<std::string> fetched;
    // The closures below read these members when they are called, so a test can change them
    // between two taps.
    std::optional<TrackWithEnrichments> stored = storedTrack();
    std::optional<platform::UUID> newestListen =
        platform::UUID::parse("0D7E1C2B-3A4F-4B5C-8D6E-7F8091A2B3C4");
    bool fetchFails = false;
    plintha::ScopedDiagnosticsLog diagnostics;
    // Declared last, so that the members its closures use are built before it and destroyed after
    // it.
    platform::DependencyScope scope{[this](platform::DependencyValues& values) {
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchTrackWithEnrichments = [this](const platform::UUID& id) {
            fetched.push_back(id.toString());
            if (fetchFails) throw std::runtime_error("database is locked");
            return stored;
        };
        persistence.fetchLatestListen = [this](const platform::UUID& id) {
            // The prefix tells this lookup from the fetch of the whole track.
            fetched.push_back("newest listen of " + id.toString());
            if (fetchFails) throw std::runtime_error("database is locked");
            // Without a track there is no listen either, so resetting one member empties both
            // lookups.
            return stored ? newestListen : std::nullopt;
        };
        values.set<RecognitionPersistenceKey>(persistence);
        values.set<OpenURLClientKey>({.open = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        }});
        values.set<AppWindowsClientKey>({.open =
                                             [this](AppScene scene) {
                                                 opened.push_back("window " + std::string(rawValue(scene)));
                                                 return true;
                                             },
                                         .anyAppWindowVisible = [] { return false; }});
        values.set<ListenRevealClientKey>({.reveal = [this](const platform::UUID& listenID) {
            opened.push_back("history at " + listenID.toString());
            return true;
        }});
    }};
};

TEST_F(WidgetOpenRouterTest, OpensThePageOfTheChosenServiceAfterTheSuccessCallback) {
    defaults->set(WidgetOpenRouter::clickActionKey, std::string("deezer"));
    open("orvell://widget/open?trackID=" + trackID + "&x-success=https://cb.example/done");
    EXPECT_EQ(opened, (std::vector<std::string>{"callback https://cb.example/done",
                                                "https://www.deezer.com/track/42"}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(WidgetOpenRouterTest, WithoutAClickActionTheHistoryOpensAtTheTracksNewestListen) {
    open("orvell://widget/open?trackID=" + trackID);
    // A value that names no known service counts like an absent setting: the same reveal follows,
    // and nothing is logged.
    defaults->set(WidgetOpenRouter::clickActionKey, std::string("myspace"));
    open("orvell://widget/open?trackID=" + trackID);
    // The track with its enrichments is not fetched here, as no page is wanted.
    EXPECT_EQ(fetched, std::vector<std::string>(2, "newest listen of " + trackID));
    EXPECT_EQ(opened, std::vector<std::string>(2, "history at " + newestListen->toString()));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(WidgetOpenRouterTest, ServicesWithoutAPageOpenTheHistoryAtTheNewestListen) {
    for (const auto* action : {"spotify", "lastfm", "files"}) {
        defaults->set(WidgetOpenRouter::clickActionKey, std::string(action));
        open("orvell://widget/open?trackID=" + trackID);
    }
    // Two lookups per tap: first the track for its page, then the newest listen once there is no
    // page. Three taps make six.
    EXPECT_EQ(fetched.size(), 6U);
    EXPECT_EQ(opened, std::vector<std::string>(3, "history at " + newestListen->toString()));
}

// The tap asked for Orvell, so the History window comes up even when the listen cannot be found.
TEST_F(WidgetOpenRouterTest, WithoutTheListenTheHistoryOpensAsItIsAndTheCauseIsLogged) {
    stored.reset();
    open("orvell://widget/open?trackID=" + trackID);
    // The track is still reset, but the closure throws before it looks at it, so the second log
    // line names the database error.
    fetchFails = true;
    open("orvell://widget/open?trackID=" + trackID);
    EXPECT_EQ(opened, std::vector<std::string>(2, "window history"));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"🔴 Track not found for ID: " + trackID,
                                                    "🔴 Failed to fetch track: database is locked"}));
}

TEST_F(WidgetOpenRouterTest, FailuresAreLoggedWithTheReceivedTextEscaped) {
    defaults->set(WidgetOpenRouter::clickActionKey, std::string("appleMusic"));
    // Percent-decoded, the identifier holds a line break, the log's own error mark and a terminal
    // control sequence. They must show up as visible escapes, so that one failure stays one log
    // line.
    open("orvell://widget/open?trackID=nope%0A%F0%9F%94%B4%20Track%20not%20found%1B%5B2J");
    stored.reset();
    open("orvell://widget/open?trackID=" + trackID);
    fetchFails = true;
    open("orvell://widget/open?trackID=" + trackID);
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "🔴 Invalid track ID format: nope\\n🔴 Track not found\\x1b[2J",
                              "🔴 Track not found for ID: " + trackID,
                              "🔴 Failed to fetch track: database is locked",
                          }));
    // Three taps but two fetches: the malformed identifier is turned down before the database is
    // asked.
    EXPECT_EQ(fetched.size(), 2U);
    // With a service chosen, these failures open nothing, unlike the taps without a click action,
    // which still bring up the window.
    EXPECT_TRUE(opened.empty());
}

TEST_F(WidgetOpenRouterTest, AURLWithoutTrackIDIsDropped) {
    defaults->set(WidgetOpenRouter::clickActionKey, std::string("deezer"));
    // The parameter is named "track", so decoding fails before the handler runs and the error
    // callback receives the code and message as query items.
    open("orvell://widget/open?track=1&x-error=https://cb.example/failed");
    EXPECT_EQ(opened, (std::vector<std::string>{"callback https://cb.example/failed?errorCode=0&errorMessage="
                                                "Required%20parameter%20%22trackID%22%20not%20found."}));
    EXPECT_TRUE(fetched.empty());
}

TEST_F(WidgetOpenRouterTest, PagePerService) {
    auto track = storedTrack();
    ServiceEnrichment listenBrainz;
    // This enrichment is given an identifier and no URL, so its page has to be built from the
    // identifier.
    listenBrainz.externalID = "rec-1";
    track.enrichments[ChannelType::listenbrainz] = listenBrainz;
    EXPECT_EQ(WidgetOpenRouter::page(ChannelType::appleMusic, track), "https://music.apple.com/track/1");
    EXPECT_EQ(WidgetOpenRouter::page(ChannelType::deezer, track), "https://www.deezer.com/track/42");
    EXPECT_EQ(WidgetOpenRouter::page(ChannelType::listenbrainz, track), track.listenBrainzRecordingURL());
    // Without this check the comparison above would also pass if both sides were empty.
    EXPECT_TRUE(WidgetOpenRouter::page(ChannelType::listenbrainz, track).has_value());
    EXPECT_EQ(WidgetOpenRouter::page(ChannelType::lastfm, track), std::nullopt);
    EXPECT_EQ(WidgetOpenRouter::page(ChannelType::bluesky, track), std::nullopt);
}

} // namespace
} // namespace orvell
