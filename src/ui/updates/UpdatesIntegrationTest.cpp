// The whole update road against a loopback appcast: the updater fetches the feed, the service
// chooses, the controller's state changes and the update centre shows it.
#include "core/clients/OpenURLClient.h"
#include "core/updates/SparkleUpdateService.h"
#include "core/updates/StandardSparkleUpdaterDriver.h"
#include "core/updates/TollvaneController.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/testing/TestHttpServer.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/updates/UpdateCenterView.h"
#include "ui/updates/UpdaterWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace orvell {
namespace {

using namespace std::chrono_literals;

// Only the build number varies. The short version stays 3.0 even in `feed("200")`, so the tests
// can tell which of the two decides whether a release is newer.
std::string feed(const std::string& version) {
    return R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><sparkle:version>)" +
           version + R"(</sparkle:version><sparkle:shortVersionString>3.0</sparkle:shortVersionString>
<enclosure url="https://example.com/orvell-3.0.tar.gz"/></item></channel></rss>)";
}

class UpdatesIntegrationTest : public testing::Test {
protected:
    // Builds the chain from the back: the route, then the service that fetches from it, the
    // controller that uses the service and the view that follows the controller. The route's
    // handler runs on a server thread, so it reads `body` under the mutex.
    UpdatesIntegrationTest() {
        server.server().Get("/appcast.xml", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            response.set_content(body, "application/rss+xml");
        });
        // The installed build is 200. `now` is a default `Date` plus the time the test clock has
        // moved, and the last check is that same default `Date`; with an interval of 24 hours, a
        // scheduled check falls due once the clock has been advanced by 24 hours.
        service = std::make_shared<SparkleUpdateService>(
            "200", std::set<std::string>{}, [] { return platform::Date{}; },
            StandardSparkleUpdaterDriver::factory(
                {.feedURL = server.baseUrl() + "/appcast.xml",
                 .host = {"200", "6.1"},
                 .checkInterval = 24h,
                 .now =
                     [this] { return platform::Date{} + (clock->now() - platform::TestClock::defaultStart); },
                 .lastCheckTime = [] { return std::optional(platform::Date{}); }},
                std::make_shared<platform::CurlHttpClient>(), clock, window,
                [](const std::string& url) { platform::dependency<OpenURLClientKey>().open(url); }));
        controller =
            std::make_shared<TollvaneController>(TollvaneConfiguration{}, TollvaneState::initial(), service,
                                                 nullptr, nullptr, AccessDiagnostics::none());
        // The view's action calls the controller, so a click in a test takes the same road as a
        // direct `checkForUpdates()`.
        view.reset(UpdateCenterView::following(
            controller,
            {.appName = "Orvell", .actions = {.showUpdate = [this] { controller->checkForUpdates(); }}}));
        view->show();
    }

    // The text answers every later request until it is replaced, so call this before starting a
    // check.
    void serve(std::string text) {
        std::lock_guard lock(mutex);
        body = std::move(text);
    }

    // Runs the main queue while the updater fetches, until `done` holds.
    static void drainUntil(const std::function<bool()>& done) {
        // The cast is unchecked: the shared main queue has to be a `ManualMainQueue` whenever this
        // runs.
        auto& queue = static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
        // Real time, not the test clock, because the fetch is a real HTTP request on other
        // threads. Running out of time is not reported here; the expectations that follow the call
        // fail instead.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            if (queue.drain() == 0) std::this_thread::yield();
        // Runs what was queued by the time `done` came true, such as state changes that follow
        // from it.
        queue.drain();
    }

    // Presses "Check for Updates" and runs the main queue until the check has an outcome.
    void check() {
        QTest::mouseClick(view->findChild<QPushButton*>("centerAction"), Qt::LeftButton);
        // Both sides must have left the check: the service's discovery and the controller's state.
        // Waiting for one alone could let a test read the other halfway.
        drainUntil(
            [this] { return !service->isDiscoveryActive() && !controller->state().updates.isChecking(); });
    }

    QString banner() const { return view->findChild<QLabel*>("bannerText")->text(); }

    // Members are built in this order and destroyed in reverse. The application comes first so
    // that it outlives the window and the view.
    plintha::QtTestApplication application;
    platform::TestHttpServer server;
    std::mutex mutex;
    std::string body;
    UpdaterWindow window{"Orvell", "2.0"};
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::vector<std::string> opened;
    // The program opens an update's page through the opener client, as here: nothing is run.
    platform::DependencyScope opener{[this](platform::DependencyValues& values) {
        // Records the address and reports success, so a test can compare exactly what would have
        // been opened.
        values.set<OpenURLClientKey>({.open = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        }});
    }};
    // Filled in the constructor's body, once the members above exist. On the way out the view goes
    // first, then the fixture's hold on the controller and on the service.
    std::shared_ptr<SparkleUpdateService> service;
    std::shared_ptr<TollvaneController> controller;
    std::unique_ptr<UpdateCenterView> view;
};

TEST_F(UpdatesIntegrationTest, ANewerReleaseIsOfferedAndInstallingOpensItsPage) {
    serve(feed("300"));
    check();
    EXPECT_TRUE(controller->state().updates.isAvailable());
    EXPECT_EQ(banner(), "Version 3.0 is available.");
    // `check` waits for the outcome of the check, not for the window, so the window is awaited
    // separately.
    drainUntil([this] { return window.dialog() != nullptr; });
    ASSERT_NE(window.dialog(), nullptr) << "the user's check opens the updater's window";
    // Return chooses to install, which here means opening the enclosure's address and ending the
    // session.
    QTest::keyClick(window.dialog(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/orvell-3.0.tar.gz"});
    EXPECT_FALSE(service->isUpdateSessionActive());
}

TEST_F(UpdatesIntegrationTest, TheSameVersionIsUpToDateAndAMalformedFeedFailsUntilTheFeedIsGoodAgain) {
    // Build 200 equals the installed build, so nothing is offered although the feed's short
    // version says 3.0.
    serve(feed("200"));
    check();
    EXPECT_TRUE(std::holds_alternative<UpdateAvailability::UpToDate>(controller->state().updates.value));
    EXPECT_TRUE(banner().startsWith("Up to date as of "));

    // The elements are never closed, so the text is not well-formed XML. The user sees a general
    // message and not the parser's.
    serve("<rss><channel><item>");
    check();
    EXPECT_EQ(controller->state().updates, UpdateAvailability::failed(UpdateCheckFailure::unavailable));
    EXPECT_EQ(banner(), "Updates could not be checked. Try again later.");

    // A failure must not stick: the next check reads the feed anew and offers build 300.
    serve(feed("300"));
    check();
    EXPECT_TRUE(controller->state().updates.isAvailable());
}

TEST_F(UpdatesIntegrationTest, AScheduledCheckAnnouncesAnOrdinaryUpdateAndTheUsersCheckThenShowsIt) {
    serve(feed("300"));
    // Taken before the updates start, so that the event of the scheduled find cannot be missed.
    auto events = controller->events();
    controller->startUpdates();
    // Time is moved only once something sleeps on the clock, so that the advance has a sleeper to
    // wake. The 24 hours match the check interval.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(24h);
    drainUntil([this] { return service->isUpdateSessionActive(); });
    EXPECT_TRUE(controller->state().updates.isAvailable());
    EXPECT_EQ(window.dialog(), nullptr) << "the application announces an ordinary update itself";
    std::vector<TollvaneEvent> received;
    // `next()` gives an empty optional when no event is waiting, which ends the loop. Exactly one
    // event may have come from the scheduled find.
    while (auto event = events.next())
        received.push_back(std::move(*event));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TollvaneEvent::ScheduledUpdateFound>(received[0].value));

    // The menu's "Install Version 3.0" asks the controller for a check: the updater's window opens.
    controller->checkForUpdates();
    // The queue is not drained between the request and this line, so the window of the session
    // already open must appear within the call itself.
    ASSERT_NE(window.dialog(), nullptr);
    EXPECT_TRUE(window.dialog()->isVisible());
    std::optional<TollvaneEvent> attention;
    // `next()` takes the event out of the stream, so the condition stores it for the check below
    // instead of only testing that it came.
    drainUntil([&] { return (attention = events.next()).has_value(); });
    ASSERT_TRUE(attention);
    EXPECT_TRUE(std::holds_alternative<TollvaneEvent::UpdateAttentionReceived>(attention->value));
}

TEST_F(UpdatesIntegrationTest, AfterAUsersCheckAndRemindMeLaterAScheduledFindStillOpensOnInstall) {
    serve(feed("300"));
    controller->startUpdates();
    check();
    drainUntil([this] { return window.dialog() != nullptr; });
    ASSERT_NE(window.dialog(), nullptr);
    // Escape answers "later": the session must end and no page may open, or the scheduled find
    // below would not start from a clean state.
    QTest::keyClick(window.dialog(), Qt::Key_Escape);
    ASSERT_FALSE(service->isUpdateSessionActive()) << "\"Remind Me Later\" ends the session";
    ASSERT_TRUE(opened.empty());

    // The schedule finds the update again a day later.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(24h);
    // A session can count as active while its discovery still runs, so the end of the discovery is
    // awaited as well.
    drainUntil([this] { return service->isUpdateSessionActive() && !service->isDiscoveryActive(); });
    auto& queue = static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    // One more drain gives any work still queued the chance to close the session before the next
    // line requires it to be open.
    queue.drain();
    ASSERT_TRUE(service->isUpdateSessionActive()) << "the session the schedule opened stays open";

    // "Install Version 3.0": the updater's window opens and installing opens the download page.
    controller->checkForUpdates();
    // This test has already had a dialog, so a non-null pointer proves little; it must also be
    // visible.
    drainUntil([this] { return window.dialog() != nullptr && window.dialog()->isVisible(); });
    ASSERT_NE(window.dialog(), nullptr);
    ASSERT_TRUE(window.dialog()->isVisible());
    QTest::keyClick(window.dialog(), Qt::Key_Return);
    // One address in all: the first window, answered with "later", added nothing to the list.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/orvell-3.0.tar.gz"});
    EXPECT_FALSE(service->isUpdateSessionActive());
}

} // namespace
} // namespace orvell
