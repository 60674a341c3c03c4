/*
 * Tests the notification service from event to notification and from click to opened page or
 * workflow run, with a recording center in place of the desktop. The helpers recognize(), enrich()
 * and click() make sure that the service exists, send their input and then settle(), so a test can
 * check the outcome directly after them. The service's own job queue and a real HTTP client are
 * used, the latter with a test server, while the main queue is drained by hand. A replaced
 * notification stays in the record, so an update shows up as a further entry.
 */
#include "core/services/NotificationService.h"

#include "core/channels/shortcuts/ShortcutsError.h"
#include "core/database/ServiceEnrichment.h"
#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "core/services/testing/ArtworkTestServer.h"
#include "core/services/testing/NotificationClients.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Keeps what the service shows; the real desktop's side is NotificationIntegrationTest's.
class RecordingNotificationCenter final : public platform::NotificationCenter {
public:
    void add(const platform::NotificationRequest& request) override {
        // Requests come in from the service's jobs while the test reads them from its own thread,
        // hence the lock.
        std::lock_guard lock(mutex_);
        // Thrown before the request is recorded, so a refused notification does not show up in
        // requests().
        if (refusal_) throw platform::NotificationError(*refusal_);
        requests_.push_back(request);
    }
    void setClickHandler(ClickHandler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    void refuse(std::string reason) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(reason);
    }
    void click(const platform::NotificationClick& click) {
        ClickHandler handler;
        {
            // The handler is copied under the lock and called after its release. A handler that
            // came back into this object, through add() for instance, would otherwise find the
            // mutex held by its own thread, and a std::mutex cannot be locked twice.
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        handler(click);
    }
    std::vector<platform::NotificationRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::NotificationRequest> requests_;
    std::optional<std::string> refusal_;
    ClickHandler handler_;
};

// The visible text of a notification, for tests that leave identifier, image and sound aside.
struct Titled {
    std::string title;
    std::string body;
    friend bool operator==(const Titled&, const Titled&) = default;
};

class NotificationServiceTest : public PersistenceTest {
protected:
    NotificationServiceTest() {
        track = addTrack(1, "Roygbiv");
        listen = addListen(2, track, now);
    }
    // The service holds callbacks that write to the fixture's fields, so it is ended while they
    // still exist.
    ~NotificationServiceTest() override { service_.reset(); }

    // Built on first use, so a test can prepare the database and the settings before. The service
    // starts following events in its constructor, which is why the helpers below call this before
    // they post: an event sent earlier would have no observer.
    NotificationService& service() {
        if (!service_) {
            service_ = std::make_unique<NotificationService>(
                center, std::make_shared<platform::CurlHttpClient>(),
                [this](const std::string& name, const ExportableTrack& input) {
                    // Recorded before the failure is thrown, so failed runs count as well. Of the
                    // input, just the track's identifier is kept.
                    workflowRuns.emplace_back(name, input.id);
                    if (workflowFailure) std::rethrow_exception(workflowFailure);
                },
                artworkFolder.path());
        }
        return *service_;
    }

    void updateTrack(const Track& changed) {
        database.queue().write([&](platform::Database& db) { updateRecord(db, changed); });
    }

    void recognize(const Track& recognized) {
        service();
        platform::EventBus::shared().post(AppEvents::trackRecognized(), listen.id,
                                          {{"trackID", recognized.id}});
        settle();
    }
    void enrich(std::any object) {
        service();
        platform::EventBus::shared().post(AppEvents::trackEnriched(), std::move(object));
        settle();
    }
    void click(const std::string& identifier, std::map<std::string, std::string> userInfo = {}) {
        service();
        center->click({.identifier = identifier, .userInfo = std::move(userInfo)});
        settle();
    }
    // Runs the main queue, waits for the service's jobs, then runs what they left on the main queue.
    void settle() {
        // The first drain delivers the event, whose handler queues the job; without it there would
        // be nothing to wait for. The job may in turn post a URL to be opened, and that happens in
        // the second drain.
        drain();
        service().waitUntilIdle();
        drain();
    }
    static void drain() { static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain(); }

    // Lists the notifications of the whole test so far in the order they were added, replaced ones
    // included.
    std::vector<Titled> shown() const {
        std::vector<Titled> titled;
        for (const auto& request : center->requests())
            titled.push_back({request.title, request.body});
        return titled;
    }

    // The row is marked as completed and has no external identifier unless one is given. With
    // nullopt as the URL, a test gets a service that knows the track by its identifier alone.
    void addEnrichment(ChannelType type, std::optional<std::string> url,
                       std::optional<std::string> externalID = {}) {
        database.insert(ServiceEnrichment{.trackID = track.id,
                                          .channelID = type,
                                          .status = ServiceEnrichmentStatus::completed,
                                          .url = std::move(url),
                                          .externalID = std::move(externalID),
                                          .createdAt = now,
                                          .updatedAt = now});
    }

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    std::shared_ptr<RecordingNotificationCenter> center = std::make_shared<RecordingNotificationCenter>();
    ArtworkTestServer artwork;
    platform::TemporaryDirectory artworkFolder{"notification-artwork"};
    std::vector<std::pair<std::string, platform::UUID>> workflowRuns;
    std::exception_ptr workflowFailure;
    Track track;
    ListenEvent listen;
    NotificationClients clients{database.queue()};
    // Refers to a field of clients and must therefore stay declared after it.
    std::vector<std::string>& openedURLs = clients.openedURLs;
    std::unique_ptr<NotificationService> service_;
};

// The second enrichment is there to be ignored: the first one has cleared the track that was due,
// so the record holds two entries and not three.
TEST_F(NotificationServiceTest, ARecognisedTrackIsShownAtOnceAndItsArtworkReplacesItAfterEnrichment) {
    track.firstReleaseDate = "1998-04-20";
    track.artworkURL = artwork.url("/artwork.png");
    updateTrack(track);

    recognize(track);
    ASSERT_EQ(center->requests().size(), 1u);
    EXPECT_EQ(center->requests()[0].image, std::nullopt);
    enrich(track.id);
    enrich(track.id);

    const auto requests = center->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two entries differ in the image alone. Their common identifier is what makes the second
    // a replacement of the first.
    for (const auto& request : requests) {
        EXPECT_EQ(request.identifier, track.id.toString());
        EXPECT_EQ(request.title, "Roygbiv");
        EXPECT_EQ(request.body, "Artist · 1998");
        EXPECT_FALSE(request.playsSound);
        EXPECT_THAT(request.userInfo, IsEmpty());
    }
    EXPECT_EQ(requests[1].image, ArtworkTestServer::png());
}

// The cover is stored in the folder that service() hands over, and the value that store() returns
// becomes the track's artwork URL, so the picture comes from disk and not from the test server.
TEST_F(NotificationServiceTest, ACoverFromTheUsersMusicIsShown) {
    track.artworkURL = platform::CatalogArtwork::store(artworkFolder.path(), ArtworkTestServer::png());
    updateTrack(track);

    recognize(track);
    enrich(track.id);

    const auto requests = center->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].image, ArtworkTestServer::png());
}

// The track has neither a release date nor artwork, so the request built after the enrichment
// equals the one already shown and is not posted again.
TEST_F(NotificationServiceTest, EnrichmentThatChangesNothingShownPostsNothingMore) {
    recognize(track);
    enrich(track.id);

    EXPECT_THAT(shown(), ElementsAre(Titled{"Roygbiv", "Artist"}));
}

// The date is stored between the two events, so the second job has to read the track afresh: the
// body goes from "Artist" to "Artist · 2001".
TEST_F(NotificationServiceTest, EnrichmentUpdatesTheTextOfTheShownNotification) {
    recognize(track);
    track.firstReleaseDate = "2001-01-01";
    updateTrack(track);
    enrich(track.id);

    EXPECT_THAT(shown(), ElementsAre(Titled{"Roygbiv", "Artist"}, Titled{"Roygbiv", "Artist · 2001"}));
}

// Recognising the second track displaces the first as the one that is due. Both tracks get a year,
// which would change the text of both, so without that rule there would be four entries instead of
// three.
TEST_F(NotificationServiceTest, OnlyTheNewestRecognitionIsUpdatedByItsEnrichment) {
    auto second = addTrack(3, "Second");

    recognize(track);
    recognize(second);
    track.firstReleaseDate = "1998-04-20";
    updateTrack(track);
    second.firstReleaseDate = "2002-02-02";
    updateTrack(second);
    enrich(track.id);
    enrich(second.id);

    EXPECT_THAT(shown(), ElementsAre(Titled{"Roygbiv", "Artist"}, Titled{"Second", "Artist"},
                                     Titled{"Second", "Artist · 2002"}));
}

// The first enrichment uses the track up although nothing is shown. The second arrives with
// notifications switched on again, but finds no track due.
TEST_F(NotificationServiceTest, SwitchedOffNotificationsConsumeTheTrack) {
    settings->set("showTrackNotifications", false);
    recognize(track);
    enrich(track.id);
    settings->set("showTrackNotifications", true);
    enrich(track.id);

    EXPECT_THAT(center->requests(), IsEmpty());
}

// Both kinds of event are sent with the identifier as a string in place of a UUID. The malformed
// recognition leaves no track due, so the proper enrichment after it does nothing. The proper
// recognition then posts the one entry, and the malformed enrichment adds none.
TEST_F(NotificationServiceTest, EventsWithoutIdentifiersAreIgnored) {
    service();
    platform::EventBus::shared().post(AppEvents::trackRecognized(), listen.id,
                                      {{"trackID", track.id.toString()}});
    settle();
    enrich(track.id);
    recognize(track);
    enrich(track.id.toString());

    EXPECT_THAT(shown(), ElementsAre(Titled{"Roygbiv", "Artist"}));
}

// In each round the recognition posts one entry, even where the text is that of the round before,
// because a recognition is not compared with what was shown. The enrichment gets no image, so its
// request equals the shown one and adds nothing. That makes one more entry per round, and a
// console line about the download.
TEST_F(NotificationServiceTest, ArtworkThatIsNoImageFromASuccessfulAnswerIsLeftOut) {
    for (const auto& url : {artwork.url("/missing.png"), artwork.url("/page.html"), artwork.url("/huge.png"),
                            ArtworkTestServer::unreachableURL()}) {
        SCOPED_TRACE(url);
        track.artworkURL = url;
        updateTrack(track);
        const auto before = center->requests().size();

        ::testing::internal::CaptureStdout();
        recognize(track);
        enrich(track.id);
        const auto output = ::testing::internal::GetCapturedStdout();

        const auto requests = center->requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().image, std::nullopt);
        EXPECT_THAT(output, StartsWith("NotificationService: Failed to create attachment: "));
    }
}

// A plain notification goes straight to the service's jobs, so waiting for them is enough and the
// main queue needs no drain. The output is compared as a whole, so exactly one line is expected.
TEST_F(NotificationServiceTest, ARefusedNotificationIsWrittenToTheConsole) {
    center->refuse("No notification server");
    ::testing::internal::CaptureStdout();

    service().postNotification("File Export Failed", "Select a folder to enable file exports");
    service().waitUntilIdle();

    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "NotificationService: Failed to post notification: No notification server\n");
}

// The first call asks the generator for an identifier and gets the first one it makes; the second
// keeps the one it was given.
TEST_F(NotificationServiceTest, PlainNotificationsSoundAndGetANewIdentifier) {
    service().postNotification("File Export Failed", "Select a folder to enable file exports");
    service().postNotification("Title", "Body", "given", {{"url", "https://example.org/"}});
    service().waitUntilIdle();

    const auto requests = center->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].identifier, generatedID(0).toString());
    EXPECT_TRUE(requests[0].playsSound);
    EXPECT_EQ(requests[1].identifier, "given");
    EXPECT_EQ(requests[1].userInfo, (std::map<std::string, std::string>{{"url", "https://example.org/"}}));
}

// One value of the click setting, nullopt for unset, with the URLs and the notifications expected
// from that one click.
struct ClickCase {
    std::optional<std::string> action;
    std::vector<std::string> opened;
    std::vector<Titled> shown;
};

// The listenbrainz enrichment has no URL, so its link is expected to be built from the external
// identifier. spotify, files and somethingElse end without a word, whereas deezer has a track page
// but no link for this track, and the user is told.
TEST_F(NotificationServiceTest, AClickOpensTheTrackOnTheChosenService) {
    track.appleMusicURL = "https://music.apple.com/album/1?i=2";
    updateTrack(track);
    addEnrichment(ChannelType::lastfm, "https://www.last.fm/music/Artist/_/Roygbiv");
    addEnrichment(ChannelType::listenbrainz, std::nullopt, "0f6c6f7b-2d3a-4d57-9f53-1c2a2c4b8a11");
    const std::vector<ClickCase> cases{
        {std::nullopt, {}, {}},
        {"spotify", {}, {}},
        {"files", {}, {}},
        {"somethingElse", {}, {}},
        {"lastfm", {"https://www.last.fm/music/Artist/_/Roygbiv"}, {}},
        {"listenbrainz", {"https://listenbrainz.org/recording/0f6c6f7b-2d3a-4d57-9f53-1c2a2c4b8a11"}, {}},
        {"appleMusic", {"https://music.apple.com/album/1?i=2"}, {}},
        {"deezer", {}, {{"Cannot Open Track", "Track URL for Deezer not available"}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.action.value_or("none"));
        if (testCase.action) {
            settings->set("notificationClickAction", *testCase.action);
        } else {
            settings->remove("notificationClickAction");
        }
        // The opened URLs are cleared for each case, while the center's record keeps growing. Its
        // length before the click is noted instead, and that many entries are cut off before the
        // comparison.
        openedURLs.clear();
        const auto before = center->requests().size();

        click(track.id.toString());

        EXPECT_EQ(openedURLs, testCase.opened);
        auto shownNow = shown();
        shownNow.erase(shownNow.begin(), shownNow.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(shownNow, testCase.shown);
    }
}

// The first click carries a URL, which wins over the lastfm action. The second has none, and its
// identifier belongs to no stored track, so it neither opens nor shows anything.
TEST_F(NotificationServiceTest, AClickOnANotificationWithAURLOpensIt) {
    settings->set("notificationClickAction", "lastfm");

    click(generatedID(7).toString(), {{"url", "https://example.org/export"}});
    click(generatedID(8).toString());

    EXPECT_THAT(openedURLs, ElementsAre("https://example.org/export"));
    EXPECT_THAT(center->requests(), IsEmpty());
}

// Four clicks give three runs and three notifications. The blank name is stopped before a run, and
// the first real run succeeds without a message.
TEST_F(NotificationServiceTest, AClickRunsTheChosenWorkflowOrSaysWhyNot) {
    settings->set("notificationClickAction", "shortcuts");

    settings->set("notificationClickWorkflow", " \n ");
    click(track.id.toString());
    settings->set("notificationClickWorkflow", " Log Song");
    click(track.id.toString());
    // A missing workflow classifies itself as a permanent failure, which the service words as not
    // found. The runtime_error after it does not, so its own text becomes the body.
    workflowFailure =
        std::make_exception_ptr(ShortcutsError(ShortcutsError::Case::workflowNotFound, " Log Song"));
    click(track.id.toString());
    workflowFailure = std::make_exception_ptr(std::runtime_error("The workflow stopped with status 2"));
    click(track.id.toString());

    EXPECT_EQ(workflowRuns.size(), 3u);
    // The name must arrive with its leading space, since it is checked for being blank but not
    // trimmed.
    EXPECT_EQ(workflowRuns.front(), std::pair(std::string(" Log Song"), track.id));
    EXPECT_THAT(
        shown(),
        ElementsAre(Titled{"Shortcuts Workflow Not Configured", "Select a workflow in Settings > General"},
                    Titled{"Shortcuts Workflow Not Found", "The workflow \" Log Song\" could not be found"},
                    Titled{"Shortcuts Workflow Failed", "The workflow stopped with status 2"}));
}

} // namespace
} // namespace orvell::testing
