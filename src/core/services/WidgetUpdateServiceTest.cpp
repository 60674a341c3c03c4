/*
 * Drives the service from event to stored record, with a test database, a local artwork server and
 * a suite file in a temporary folder. A test prepares the track's row, posts an event, drains the
 * main queue by hand and waits for the service's own queue. It then reads the record back through
 * a second suite object and checks the reload calls that the fixture collected. Both waits are
 * needed in that order, since the job is posted only when the main queue delivers the event.
 */
#include "core/services/WidgetUpdateService.h"

#include "core/database/ServiceEnrichment.h"
#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "core/services/testing/ArtworkTestServer.h"
#include "core/widget/NowPlayingProvider.h"
#include "core/widget/SharedSuite.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/log/CapturingSystemLog.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace orvell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Members are destroyed in reverse order, so service_, declared last, goes first and ends its
// thread while the suite, the server and the reload list still exist.
class WidgetUpdateServiceTest : public PersistenceTest {
protected:
    // The default listen is three minutes old, which leaves room for tests to add an earlier one.
    WidgetUpdateServiceTest() {
        track = addTrack(1, "Windowlicker");
        listen = addListen(2, track, now - std::chrono::minutes(3));
    }

    // Built on first use and then kept, so several events in one test reach the same service. The
    // reload callback runs on the service's thread; tests read the list after waitUntilIdle.
    WidgetUpdateService& service() {
        if (!service_) {
            service_ = std::make_unique<WidgetUpdateService>(
                suite, std::make_shared<platform::CurlHttpClient>(),
                [this](const std::string& kind) { reloads.push_back(kind); }, artworkFolder);
        }
        return *service_;
    }

    void addAlbumEnrichment(ChannelType type, const std::string& albumTitle) {
        database.insert(ServiceEnrichment{.trackID = track.id,
                                          .channelID = type,
                                          .status = ServiceEnrichmentStatus::completed,
                                          .albumTitle = albumTitle,
                                          .createdAt = now,
                                          .updatedAt = now});
    }

    // The service reads the track from the database, so a change to the fixture's copy has no
    // effect on a run until it is written here.
    void updateTrack(const Track& changed) {
        database.queue().write([&](platform::Database& db) { updateRecord(db, changed); });
    }

    // Posts the event as the enrichment service does and waits for the run it starts.
    void enrich(std::any object) {
        // Creates the service before the post, as an event posted with no observer would start no
        // run.
        service();
        platform::EventBus::shared().post(AppEvents::trackEnriched(), std::move(object));
        // Draining runs the event handler, which posts the job; waiting before this would find the
        // queue still empty. The cast relies on the main queue being the manual one in tests.
        static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
        service().waitUntilIdle();
    }

    // What the widget program finds, through a suite object of its own on the same file.
    std::optional<NowPlayingWidgetData> widgetRecord() const {
        // A new object is opened on the file, so the check covers what was written there, not just
        // what the service's own suite object holds.
        return NowPlayingProvider::loadData(*platform::UserDefaults::atPath(suiteFile));
    }

    platform::TemporaryDirectory folder{"widget-suite"};
    std::filesystem::path suiteFile = folder.path() / (sharedSuiteName("co.tavrin.Orvell.widget") + ".json");
    std::shared_ptr<platform::UserDefaults> suite = platform::UserDefaults::atPath(suiteFile);
    ArtworkTestServer artwork;
    std::filesystem::path artworkFolder = folder.path() / "artwork";
    std::vector<std::string> reloads;
    Track track;
    ListenEvent listen;
    // Must be in place before the service is built, because its constructor takes the persistence
    // from the dependencies.
    platform::DependencyScope persistence{[this](platform::DependencyValues& values) {
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(database.queue()));
    }};
    std::unique_ptr<WidgetUpdateService> service_;
};

TEST_F(WidgetUpdateServiceTest, TheFirstEnrichmentWritesTheRecordInTheWidgetsFormat) {
    track.artworkURL = artwork.url("/artwork.png");
    // Only the year reaches the record: 2019 from this date.
    track.firstReleaseDate = "2019-03-01";
    track.albumTitle = "Windowlicker EP";
    updateTrack(track);

    enrich(track.id);

    const auto record = widgetRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, (NowPlayingWidgetData{.title = "Windowlicker",
                                             .artist = "Artist",
                                             .artworkData = ArtworkTestServer::png(),
                                             .releaseYear = 2019,
                                             .albumTitle = "Windowlicker EP",
                                             .recognizedAt = listen.recognizedAt,
                                             .trackID = track.id}));
    EXPECT_THAT(reloads, ElementsAre("NowPlayingWidget"));

    // From here on the raw JSON is checked, since a round trip through the same type would not
    // notice a changed key or number format.
    const auto data = *suite->dataValue("nowPlayingWidgetData");
    const auto json = nlohmann::json::parse(data.begin(), data.end());
    EXPECT_EQ(json.at("trackID"), track.id.toString());
    EXPECT_EQ(json.at("artworkData"), "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8AAQv8ZYA"
                                      "wAQ84H+VjtZqAAAAAASUVORK5CYII=");
    // The stored time is seconds since the clock's epoch less 978,307,200; a listen at
    // 1,000,000,000 would be stored as 21,692,800.
    EXPECT_DOUBLE_EQ(json.at("recognizedAt").get<double>(),
                     std::chrono::duration<double>(listen.recognizedAt.time_since_epoch()).count() -
                         978'307'200.0);
    EXPECT_TRUE(json.at("releaseYear").is_number_integer());
}

TEST_F(WidgetUpdateServiceTest, ARecognisedTrackIsShownAtOnceAndItsArtworkFollowsTheEnrichment) {
    track.artworkURL = artwork.url("/artwork.png");
    updateTrack(track);
    service();
    // The event's object is the listen's ID, so the service has to take the track's ID from
    // userInfo.
    platform::EventBus::shared().post(AppEvents::trackRecognized(), listen.id, {{"trackID", track.id}});
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    service().waitUntilIdle();

    auto record = widgetRecord();
    ASSERT_TRUE(record.has_value()) << "no waiting for the enrichment";
    EXPECT_EQ(record->trackID, track.id);
    EXPECT_EQ(record->recognizedAt, listen.recognizedAt);
    EXPECT_EQ(record->artworkData, std::nullopt);
    EXPECT_THAT(reloads, ElementsAre("NowPlayingWidget"));

    // The listen time equals the stored one, so this second run is let through and adds the image.
    enrich(track.id);
    record = widgetRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->artworkData, ArtworkTestServer::png());
}

TEST_F(WidgetUpdateServiceTest, OnlyAnImageFromASuccessfulAnswerIsArtwork) {
    // One case each for a 404 answer, a page that is no image, a body over the size limit, a
    // server that can't be reached and a file outside the artwork folder.
    const std::vector<std::string> rejected{artwork.url("/missing.png"), artwork.url("/page.html"),
                                            artwork.url("/huge.png"), ArtworkTestServer::unreachableURL(),
                                            "file:///etc/passwd"};
    for (const auto& url : rejected) {
        SCOPED_TRACE(url);
        track.artworkURL = url;
        updateTrack(track);
        // Cleared each round, so the single reload expected below belongs to this URL.
        reloads.clear();

        enrich(track.id);

        const auto record = widgetRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->artworkData, std::nullopt);
        EXPECT_EQ(record->title, "Windowlicker");
        EXPECT_THAT(reloads, ElementsAre("NowPlayingWidget"));
    }
}

TEST_F(WidgetUpdateServiceTest, ACoverFromTheUsersMusicIsReadFromTheArtworkFolderOnly) {
    const auto cover = platform::CatalogArtwork::store(artworkFolder, ArtworkTestServer::png());
    const auto outside = folder.path() / "outside.png";
    std::ofstream(outside, std::ios::binary) << ArtworkTestServer::png();
    // The link itself lies in the artwork folder but its target does not, so a check of the
    // unresolved path alone would let it through.
    std::filesystem::create_symlink(outside, artworkFolder / "link.png");
    // Only the stored cover yields bytes. The last path begins with the artwork folder, but its
    // \"..\" step leads back out to outside.png.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {cover, ArtworkTestServer::png()},
        {"file://" + outside.string(), std::nullopt},
        {"file://" + (artworkFolder / "link.png").string(), std::nullopt},
        {"file://" + (artworkFolder / ".." / "outside.png").string(), std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        track.artworkURL = url;
        updateTrack(track);

        enrich(track.id);

        const auto record = widgetRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->artworkData, expected);
    }
}

TEST_F(WidgetUpdateServiceTest, AnOlderTrackNeverReplacesTheRecordOfALaterListen) {
    const auto older = addTrack(3, "Older");
    // Two hours ago against the fixture's three minutes, so this listen is 117 minutes earlier
    // than the one stored first.
    addListen(4, older, now - std::chrono::hours(2));
    enrich(track.id);
    // Drops the reload of the first run, so the empty list below shows that the second run stopped
    // before storing.
    reloads.clear();

    enrich(older.id);

    EXPECT_EQ(widgetRecord()->trackID, track.id);
    EXPECT_THAT(reloads, IsEmpty());
}

TEST_F(WidgetUpdateServiceTest, TheSameListenEnrichedAgainRewritesTheRecord) {
    enrich(track.id);
    // Neither the track nor an enrichment has an album yet, so the later title must come from the
    // rows added next.
    ASSERT_EQ(widgetRecord()->albumTitle, std::nullopt);
    addAlbumEnrichment(ChannelType::lastfm, "From Last.fm");
    addAlbumEnrichment(ChannelType::deezer, "From Deezer");

    enrich(track.id);

    // With both services present the Last.fm title is taken. The two reloads show that an equal
    // listen time does not stop a run.
    EXPECT_EQ(widgetRecord()->albumTitle, "From Last.fm");
    EXPECT_THAT(reloads, ElementsAre("NowPlayingWidget", "NowPlayingWidget"));
}

TEST_F(WidgetUpdateServiceTest, OnlyTheDeezerAlbumIsNoAlbumAndAnUnreadableYearIsNoYear) {
    // The letter within the year makes it unreadable, which gives an empty year and not a partial
    // number.
    track.firstReleaseDate = "19x9-01-01";
    updateTrack(track);
    addAlbumEnrichment(ChannelType::deezer, "From Deezer");

    enrich(track.id);

    EXPECT_EQ(widgetRecord()->albumTitle, std::nullopt);
    EXPECT_EQ(widgetRecord()->releaseYear, std::nullopt);
}

TEST_F(WidgetUpdateServiceTest, ATrackWithoutListensShowsWhenItWasFirstHeard) {
    const auto unheard = addTrack(5, "Unheard");

    // With no listen to date it, the run falls back to firstHeardAt; nothing is stored yet, so no
    // comparison can stop it.
    enrich(unheard.id);

    EXPECT_EQ(widgetRecord()->recognizedAt, unheard.firstHeardAt);
}

TEST_F(WidgetUpdateServiceTest, OtherObjectsAndUnknownTracksChangeNothing) {
    platform::ScopedCapturingSystemLog systemLog;

    // The string fails the type check in the event handler. The unknown ID passes it and starts a
    // run, which ends quietly when no track is found.
    enrich(std::string("not an identifier"));
    enrich(recordID(99));

    EXPECT_EQ(widgetRecord(), std::nullopt);
    EXPECT_THAT(reloads, IsEmpty());
    EXPECT_THAT(systemLog.entries(), IsEmpty());
}

TEST_F(WidgetUpdateServiceTest, AFailedReadIsLoggedAndKeepsTheRecord) {
    enrich(track.id);
    const auto before = widgetRecord();
    platform::ScopedCapturingSystemLog systemLog;
    // Without this table the read of the track with its enrichments throws, and the run returns
    // before it touches the suite.
    database.queue().write([](platform::Database& db) { db.execute("DROP TABLE service_enrichments"); });

    enrich(track.id);

    EXPECT_EQ(widgetRecord(), before);
    const auto lines = systemLog.entries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, WidgetUpdateService::category);
    // The service logs a warning, which is expected to arrive in the system log at level error.
    EXPECT_EQ(lines[0].level, platform::SystemLogLevel::error);
    EXPECT_TRUE(lines[0].message.starts_with("[" + track.id.toString() + "] Failed to update widget data: "))
        << lines[0].message;
}

} // namespace
} // namespace orvell::testing
