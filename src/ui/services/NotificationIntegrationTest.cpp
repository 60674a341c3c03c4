/*
 * Runs the notification service against a D-Bus notification server and a local artwork server,
 * and checks what it sends and how it answers a click. A test starts the service on a connection
 * of its choice, posts events, drains the main queue and waits for the service to be idle before
 * it reads the server's calls. What comes back from the bus, such as a click, also needs Qt's
 * event loop, which `runUntil` turns together with the main queue. The fixture supplies a stored
 * track, a listen and a finished enrichment for them to work on.
 */
#include "core/database/ServiceEnrichment.h"
#include "core/events/AppEvents.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "core/services/NotificationService.h"
#include "core/services/testing/ArtworkTestServer.h"
#include "core/services/testing/NotificationClients.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/notifications/dbus/DBusNotificationCenter.h"
#include "platform/notifications/dbus/WidgetReloadSignal.h"
#include "platform/notifications/testing/PrivateNotificationServer.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDeadlineTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvell::testing {

// The slot is connected by its signature as text, which needs Qt's meta-object; hence the macro
// here and the generated source included at the end.
class ReloadListener : public QObject {
    Q_OBJECT

public:
    std::vector<QString> kinds;

public slots:
    void reload(const QString& kind) { kinds.push_back(kind); }
};

namespace {

// A process may have one application object, so it is created on the first call and shared by the
// tests. Qt keeps references to `argc` and `argv`, which therefore have to be static too.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "services_notifications_integration_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the desktop's events and the main queue until `done` holds; the deadline only bounds a
// failing test.
bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(15000);
    // The condition is checked before the deadline, so it still counts when the last round fulfils
    // it just as the time runs out.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Events go first, so that work which a signal's handler puts on the main queue is run in
        // the same round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    }
    return true;
}

class NotificationIntegrationTest : public PersistenceTest {
protected:
    NotificationIntegrationTest() {
        application();
        track = addTrack(1, "Roygbiv");
        track.firstReleaseDate = "1998-04-20";
        track.artworkURL = artwork.url("/artwork.png");
        // `addTrack` has already stored the row, without the date and the artwork address set
        // since. The events carry only ids, so these details have to be in the database.
        database.queue().write([&](platform::Database& db) { updateRecord(db, track); });
        listen = addListen(2, track, now);
        // Its address is the one a click is expected to open when the click action is "lastfm".
        database.insert(ServiceEnrichment{.trackID = track.id,
                                          .channelID = ChannelType::lastfm,
                                          .status = ServiceEnrichmentStatus::completed,
                                          .url = "https://www.last.fm/music/Artist/_/Roygbiv",
                                          .createdAt = now,
                                          .updatedAt = now});
    }
    // Ends the service while the clients, the artwork server and the database it was working with
    // still exist.
    ~NotificationIntegrationTest() override { service.reset(); }

    // Has to come before a test posts events, since the service does not exist until then. The
    // connection may be the server's or one that was never opened.
    void start(QDBusConnection connection) {
        service = std::make_unique<NotificationService>(
            std::make_shared<platform::DBusNotificationCenter>(connection, "Orvell"),
            std::make_shared<platform::CurlHttpClient>(), [](const std::string&, const ExportableTrack&) {});
    }

    // Both events are posted before the queue is drained once, then the service finishes its work.
    // A test that needs the recognition alone posts it by itself.
    void recogniseAndEnrich() {
        platform::EventBus::shared().post(AppEvents::trackRecognized(), listen.id, {{"trackID", track.id}});
        platform::EventBus::shared().post(AppEvents::trackEnriched(), track.id);
        static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
        service->waitUntilIdle();
    }

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    ArtworkTestServer artwork;
    Track track;
    ListenEvent listen;
    NotificationClients clients{database.queue()};
    // Refers into `clients` and so must be declared after it.
    std::vector<std::string>& openedURLs = clients.openedURLs;
    std::unique_ptr<NotificationService> service;
};

TEST_F(NotificationIntegrationTest,
       TheNotificationIsShownAtOnceThenReplacedWithArtworkAndItsClickOpensTheTrack) {
    platform::PrivateNotificationServer server;
    start(server.connection());
    settings->set("notificationClickAction", "lastfm");

    recogniseAndEnrich();
    // The same enrichment is announced a second time. The count of two below shows that the repeat
    // sends nothing.
    platform::EventBus::shared().post(AppEvents::trackEnriched(), track.id);
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    service->waitUntilIdle();

    const auto calls = server.notifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.appName, "Orvell");
        EXPECT_EQ(call.summary, "Roygbiv");
        EXPECT_EQ(call.body, "Artist · 1998");
        EXPECT_TRUE(call.actions.contains("default"));
        EXPECT_TRUE(call.hints.value("suppress-sound").toBool());
    }
    // An id of 0 asks for a new notification. The second call names id 1, given to the first, so
    // the server updates that one instead of showing another. The first has no image, which shows
    // that it did not wait for the artwork.
    EXPECT_EQ(calls[0].replacesID, 0u);
    EXPECT_FALSE(calls[0].hints.contains("image-data"));
    EXPECT_EQ(calls[1].replacesID, 1u);
    ASSERT_TRUE(calls[1].hints.contains("image-data"));
    // Qt leaves this D-Bus structure undecoded, so its fields are read by hand, in exactly the
    // order in which they were written.
    const auto image = calls[1].hints.value("image-data").value<QDBusArgument>();
    int width = 0, height = 0, rowStride = 0, bitsPerSample = 0, channels = 0;
    bool hasAlpha = false;
    QByteArray pixels;
    image.beginStructure();
    image >> width >> height >> rowStride >> hasAlpha >> bitsPerSample >> channels >> pixels;
    image.endStructure();
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Two pixels of four bytes make a row of 8 bytes, and two rows make the 16 bytes checked
    // below.
    EXPECT_EQ(rowStride, 8);
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(bitsPerSample, 8);
    EXPECT_EQ(channels, 4);
    ASSERT_EQ(pixels.size(), 16);
    // The first pixel is opaque red in RGBA order; with red and blue swapped it would begin with
    // 0000ffff.
    EXPECT_EQ(pixels.left(4), QByteArray::fromHex("ff0000ff"));

    server.click(1);

    // The click comes back as a signal, so events have to be processed before the service can act
    // on it.
    EXPECT_TRUE(runUntil([&] {
        service->waitUntilIdle();
        return !openedURLs.empty();
    }));
    EXPECT_EQ(openedURLs, std::vector<std::string>{"https://www.last.fm/music/Artist/_/Roygbiv"});
}

TEST_F(NotificationIntegrationTest, DetailsThatArriveAfterTheNotificationLeftTheScreenShowNothing) {
    platform::PrivateNotificationServer server;
    start(server.connection());
    platform::EventBus::shared().post(AppEvents::trackRecognized(), listen.id, {{"trackID", track.id}});
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    service->waitUntilIdle();
    ASSERT_EQ(server.notifyCalls().size(), 1u);

    // Takes the notification off the screen before the enrichment is posted. Without this step the
    // enrichment would replace it, as in the test above, and make a second call.
    server.expire(1);
    // The server's answer comes after its signal; the signal is then waiting to be handled.
    server.notifyCalls();
    QCoreApplication::processEvents();

    platform::EventBus::shared().post(AppEvents::trackEnriched(), track.id);
    static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    service->waitUntilIdle();
    EXPECT_EQ(server.notifyCalls().size(), 1u) << "the enriched notification does not pop up a second time";
}

TEST_F(NotificationIntegrationTest, OutsideTextIsEscapedForAServerThatReadsMarkup) {
    platform::PrivateNotificationServer server;
    start(server.connection());

    service->postNotification("A & B", "<b>not bold</b> & more");
    service->waitUntilIdle();

    const auto calls = server.notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Only the body is escaped; the summary keeps its plain ampersand. The sound hint of track
    // notifications is missing here as well.
    EXPECT_EQ(calls[0].summary, "A & B");
    EXPECT_EQ(calls[0].body, "&lt;b&gt;not bold&lt;/b&gt; &amp; more");
    EXPECT_FALSE(calls[0].hints.contains("suppress-sound"));
}

TEST_F(NotificationIntegrationTest, WithoutABusTheServiceLogsAndCarriesOn) {
    // A name under which no connection was opened gives a connection object that is not connected.
    start(QDBusConnection("not-connected"));
    ::testing::internal::CaptureStdout();

    recogniseAndEnrich();

    const std::string failure =
        "NotificationService: Failed to post notification: Not connected to the session bus\n";
    // The message is expected twice, for the recognition and for the enrichment, so the first
    // failure does not stop the second attempt. The whole output is compared, and any further line
    // would fail the test.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), failure + failure);
}

TEST_F(NotificationIntegrationTest, TheWidgetHearsTheReloadSignal) {
    platform::PrivateNotificationServer server;
    ReloadListener listener;
    // Connected before the signal is sent, because the bus does not keep signals for later
    // listeners. The empty service name accepts any sender.
    ASSERT_TRUE(server.connection().connect(
        QString(), platform::WidgetReloadSignal::objectPath, platform::WidgetReloadSignal::interfaceName,
        platform::WidgetReloadSignal::member, &listener, SLOT(reload(QString))));

    EXPECT_TRUE(platform::WidgetReloadSignal(server.connection()).reloadTimelines("NowPlayingWidget"));

    EXPECT_TRUE(runUntil([&] { return !listener.kinds.empty(); }));
    EXPECT_EQ(listener.kinds, std::vector<QString>{"NowPlayingWidget"});
}

} // namespace
} // namespace orvell::testing

#include "NotificationIntegrationTest.moc"
