/*
 * Tests the updater end to end: a local HTTP server serves the feed and the real curl client
 * fetches it, while time and the main queue are under the test's control. Nothing the updater
 * posts runs until a test drains the queue, so each test starts a check, drains until the expected
 * number of cycles has ended and compares the recorded calls. Scheduled checks are set off by
 * advancing the test clock, but only once the schedule thread is asleep on it.
 */
#include "platform/updater/Updater.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Wraps the items in a channel that declares the sparkle prefix, so a test needs to write only the
// items.
std::string feed(const std::string& items) {
    return R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)" +
           items + "</channel></rss>";
}

// Newer than the 200 the tests run as, and without a channel, so the updater's own choice accepts
// it.
const std::string newerItem = R"(<item><sparkle:version>300</sparkle:version>
<sparkle:shortVersionString>3.0</sparkle:shortVersionString>
<enclosure url="https://example.com/orvell-3.0.tar.gz"/></item>)";

// Records every delegate and window call as one line, in order.
class Recorder : public UpdaterDelegate, public UserDriverDelegate, public UserDriver {
public:
    std::vector<std::string> calls;
    // The outer optional tells whether a test has set an answer at all. Unset, the updater chooses
    // by itself; set to the empty item, it is told that there is no update.
    std::optional<std::optional<AppcastItem>> answer; // what bestValidUpdate returns, if set
    // Drives both delegate questions at once: true means that reminders are supported and that the
    // application announces the update itself.
    bool gentle = false;
    // Kept so that a test can answer the window later, at the moment it chooses.
    UserDriver::Reply reply;

    void didFinishLoadingAppcast(const Appcast& appcast) override {
        calls.push_back("loaded " + std::to_string(appcast.items.size()));
    }
    std::optional<AppcastItem> bestValidUpdate(const Appcast&) override {
        calls.push_back("best");
        return answer ? *answer : std::optional<AppcastItem>{};
    }
    void didFindValidUpdate(const AppcastItem& item) override {
        calls.push_back("found " + item.versionString);
    }
    void didNotFindUpdate(const UpdaterError&) override { calls.push_back("notFound"); }
    // Writes the check's kind and then the error code as numbers, or ok. Kinds are 0 for a user's
    // check, 1 for background and 2 for information; codes are 0 for no update, 1 for a refused
    // request, 2 for an unavailable feed and 3 for an invalid one. So "cycleEnd 2 3" is an
    // information check that met a broken feed. Reordering either enum changes these strings.
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) override {
        calls.push_back("cycleEnd " + std::to_string(static_cast<int>(kind)) + " " +
                        (error ? std::to_string(static_cast<int>(error->code)) : "ok"));
    }
    bool supportsGentleScheduledUpdateReminders() const override { return gentle; }
    bool shouldHandleShowingScheduledUpdate(const AppcastItem&, bool) override { return !gentle; }
    void willHandleShowingUpdate(bool handle, const AppcastItem& item, UserUpdateState state) override {
        calls.push_back(std::string("willShow ") + (handle ? "updater " : "app ") + item.versionString +
                        (state.userInitiated ? " user" : " scheduled"));
    }
    void didReceiveUserAttention(const AppcastItem& item) override {
        calls.push_back("attention " + item.versionString);
    }
    void willFinishUpdateSession() override { calls.push_back("sessionEnd"); }
    void showUpdateFound(const AppcastItem& item, UserUpdateState, Reply r) override {
        calls.push_back("window " + item.versionString);
        reply = std::move(r);
    }
    void showUpdateInFocus() override { calls.push_back("focus"); }
    void showUpdateNotFound() override { calls.push_back("upToDateWindow"); }
    void showUpdaterError(const UpdaterError&) override { calls.push_back("errorWindow"); }
};

class UpdaterTest : public testing::Test {
protected:
    UpdaterTest() {
        // The handler runs on a server thread while tests change the answer from their own, hence
        // the lock around body and status.
        server.server().Get("/appcast.xml", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            response.status = status;
            response.set_content(body, "application/rss+xml");
        });
    }

    void serve(std::string text, int code = 200) {
        std::lock_guard lock(mutex);
        body = std::move(text);
        status = code;
    }

    // The one recorder plays all three roles, so its list shows the order of calls across them.
    // The updater keeps references to it, so a test's updater has to be destroyed before the
    // fixture. Without an interval, startUpdater would schedule nothing.
    std::unique_ptr<Updater> makeUpdater(std::optional<Clock::Duration> interval = std::nullopt) {
        return std::make_unique<Updater>(
            UpdaterSettings{.feedURL = server.baseUrl() + "/appcast.xml",
                            .host = {.applicationVersion = "200", .systemVersion = "6.1"},
                            .checkInterval = interval,
                            .now = [this] { return wallNow(); },
                            .lastCheckTime = [this] { return keptCheckTime; },
                            .recordCheckTime = [this](Date time) { keptCheckTime = time; }},
            std::make_shared<CurlHttpClient>(), clock, recorder, recorder, recorder,
            [this](const std::string& url) { opened.push_back(url); });
    }

    // Runs main-queue jobs until the recorder has seen `count` calls ending a cycle.
    void drainUntilCycles(std::size_t count) {
        // The cast relies on the test program having installed a ManualMainQueue as the shared
        // queue.
        auto& queue = static_cast<ManualMainQueue&>(MainQueue::shared());
        // The deadline is in real time, because the fetch goes over a real socket and the test
        // clock stands still meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (cycleEnds() < count && std::chrono::steady_clock::now() < deadline) {
            if (queue.drain() == 0) std::this_thread::yield();
        }
        // The count covers all cycles since the calls were last cleared, so a second check in a
        // test waits for 2. Being exact, it also catches a cycle too many.
        ASSERT_EQ(cycleEnds(), count);
    }

    std::size_t cycleEnds() const {
        return static_cast<std::size_t>(
            std::count_if(recorder.calls.begin(), recorder.calls.end(),
                          [](const auto& call) { return call.starts_with("cycleEnd"); }));
    }

    // The wall clock follows the test clock.
    Date wallNow() const { return wallStart + (clock->now() - TestClock::defaultStart); }

    // An arbitrary fixed start, which makes the wall time depend only on how far the test clock
    // was advanced.
    const Date wallStart = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1);
    // Stands in for storage that outlives a single updater: read when the schedule starts and
    // written by each check.
    std::optional<Date> keptCheckTime;
    TestHttpServer server;
    std::mutex mutex;
    std::string body;
    int status = 200;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    Recorder recorder;
    std::vector<std::string> opened;
};

TEST_F(UpdaterTest, AUserCheckShowsTheNewerReleaseAndInstallOpensItsDownloadPage) {
    serve(feed(newerItem));
    auto updater = makeUpdater();
    updater->checkForUpdates();
    drainUntilCycles(1);
    // The window is asked for before the cycle ends, and the cycle ends without waiting for the
    // user's answer. The session therefore outlives it.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"loaded 1", "best", "found 300", "willShow updater 300 user",
                                        "window 300", "cycleEnd 0 ok"}));
    EXPECT_TRUE(updater->isSessionOpen());
    recorder.reply(UserDriver::Choice::install);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/orvell-3.0.tar.gz"});
    EXPECT_EQ(recorder.calls.back(), "sessionEnd");
    EXPECT_FALSE(updater->isSessionOpen());
}

TEST_F(UpdaterTest, AnInformationCheckWithNothingNewerEndsWithNoUpdateAndShowsNothing) {
    // The same version as the running one, which doesn't count as newer.
    serve(feed(R"(<item><sparkle:version>200</sparkle:version></item>)"));
    auto updater = makeUpdater();
    updater->checkForUpdateInformation();
    drainUntilCycles(1);
    // No window call appears even though the check found nothing; that message is for a user's
    // check only.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"loaded 1", "best", "notFound", "cycleEnd 2 0"}));
}

TEST_F(UpdaterTest, AMalformedFeedEndsTheCycleWithAnErrorAndALaterCheckWorks) {
    serve("<rss><channel><item>");
    auto updater = makeUpdater();
    updater->checkForUpdateInformation();
    drainUntilCycles(1);
    // The feed never parsed, so the delegate hears neither of a loaded feed nor of a missing
    // update, just of the end of the cycle.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"cycleEnd 2 3"}));

    // The empty body would not parse either, but the status is looked at first, so the code is 2
    // and not 3.
    serve("", 500);
    updater->checkForUpdateInformation();
    drainUntilCycles(2);
    EXPECT_EQ(recorder.calls.back(), "cycleEnd 2 2");

    serve(feed(newerItem));
    updater->checkForUpdateInformation();
    drainUntilCycles(3);
    EXPECT_EQ(recorder.calls.back(), "cycleEnd 2 ok");
}

// The first call marks the cycle as running before it returns, and its result is taken up only
// while draining. The second is therefore refused however fast the server answers.
TEST_F(UpdaterTest, ARequestWhileACheckRunsEndsWithARefusedCycle) {
    serve(feed(newerItem));
    auto updater = makeUpdater();
    updater->checkForUpdateInformation();
    updater->checkForUpdatesInBackground();
    drainUntilCycles(2);
    EXPECT_EQ(recorder.calls.front(), "cycleEnd 1 1");
    EXPECT_EQ(recorder.calls.back(), "cycleEnd 2 ok");
}

TEST_F(UpdaterTest, TheDelegatesChoiceIsOfferedOnlyWhenItMayBeInstalledHere) {
    serve(feed(newerItem));
    auto updater = makeUpdater();
    // The feed itself holds an installable 300, yet the updater doesn't fall back to it once the
    // delegate has named an item that can't be installed here.
    AppcastItem incompatible{.versionString = "300", .minimumOperatingSystemVersionIsOK = false};
    recorder.answer = std::optional<AppcastItem>(incompatible);
    updater->checkForUpdateInformation();
    drainUntilCycles(1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"loaded 1", "best", "notFound", "cycleEnd 2 0"}));

    // The empty item also counts as an answer, so version 300 in the feed is again not offered.
    recorder.answer = std::optional<AppcastItem>(AppcastItem::emptyAppcastItem());
    updater->checkForUpdateInformation();
    drainUntilCycles(2);
    EXPECT_EQ(recorder.calls.back(), "cycleEnd 2 0");
}

TEST_F(UpdaterTest, ScheduledChecksRunOnTheClockAndAGentleUpdateOpensWhenTheUserTurnsToIt) {
    serve(feed(newerItem));
    recorder.gentle = true;
    // With a check recorded just now, the first scheduled one is a full hour away and not due at
    // once.
    keptCheckTime = wallNow();
    auto updater = makeUpdater(1h);
    updater->startUpdater();
    // The thread has to be asleep before the clock moves. Advanced too early, the hour would pass
    // unnoticed and the thread would then sleep for another one.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1h);
    drainUntilCycles(1);
    // The session is open but no window was asked for, since the application took over the
    // announcement.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"loaded 1", "best", "found 300",
                                                        "willShow app 300 scheduled", "cycleEnd 1 ok"}));
    EXPECT_TRUE(updater->isSessionOpen());

    // The first request opens the window that was held back, and the second, finding it shown,
    // only brings it to the front. Neither fetches the feed again; the attention call comes last
    // each time.
    updater->checkForUpdates();
    EXPECT_EQ(recorder.calls.back(), "attention 300");
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "window 300");
    updater->checkForUpdates();
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "focus");
    recorder.reply(UserDriver::Choice::later);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(updater->isSessionOpen());
}

// The rows are never checked, overdue, due exactly now, not yet due, and a last check 2 hours in
// the future as after a clock set back. Only the fourth has to wait.
TEST_F(UpdaterTest, AScheduledCheckIsDueOneIntervalAfterTheKeptLastCheckAlsoAtTheStart) {
    serve(feed(R"(<item><sparkle:version>200</sparkle:version></item>)"));
    struct Case {
        std::optional<std::chrono::hours> lastCheckAgo;
        bool checksAtStart;
    };
    for (const auto& [ago, checksAtStart] :
         {Case{std::nullopt, true}, Case{25h, true}, Case{24h, true}, Case{1h, false}, Case{-2h, true}}) {
        SCOPED_TRACE(ago ? std::to_string(ago->count()) + "h ago" : "never checked");
        // Cleared so that the cycle count starts from zero in each round; the previous round's
        // updater is already gone.
        recorder.calls.clear();
        keptCheckTime = ago ? std::optional(wallNow() - *ago) : std::nullopt;
        auto updater = makeUpdater(24h);
        updater->startUpdater();
        if (checksAtStart) {
            // The clock is not advanced here, so the check can come only from a first wait of
            // zero.
            drainUntilCycles(1);
            EXPECT_EQ(keptCheckTime, wallNow()) << "the check's time is kept";
        } else {
            ASSERT_TRUE(clock->waitForSleepers(1));
            // Draining before the clock moves shows that no check was posted at the start.
            static_cast<ManualMainQueue&>(MainQueue::shared()).drain();
            EXPECT_EQ(cycleEnds(), 0u);
            // One hour of the 24 had already passed when the updater started, so 23 more make the
            // check due.
            clock->advance(23h);
            drainUntilCycles(1);
        }
    }
}

// The kept check is at hour 0 and the user's at hour 12, so the tick at hour 24 finds only 12 of
// 24 hours gone.
TEST_F(UpdaterTest, AUsersCheckPutsTheNextScheduledCheckOffByAnInterval) {
    serve(feed(R"(<item><sparkle:version>200</sparkle:version></item>)"));
    keptCheckTime = wallNow();
    auto updater = makeUpdater(24h);
    updater->startUpdater();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(12h);
    updater->checkForUpdateInformation();
    drainUntilCycles(1);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(12h);
    // The thread posts its job before it goes back to sleep, so once it sleeps again the tick is
    // in the queue and the drain really runs it. Without this wait the test could pass merely
    // because the tick had not come yet.
    ASSERT_TRUE(clock->waitForSleepers(1));
    static_cast<ManualMainQueue&>(MainQueue::shared()).drain();
    EXPECT_EQ(cycleEnds(), 1u) << "the schedule's check comes too soon after the user's and is skipped";
}

TEST_F(UpdaterTest, OnlyAWebAddressIsOpenedToInstall) {
    // Adds the refusal to the recorded calls, which the plain recorder leaves out. This is also
    // why the test builds its own updater instead of using makeUpdater.
    struct Refusing : Recorder {
        void didRefuseInstallPage(const std::string& url) override { calls.push_back("refused " + url); }
    };
    struct Case {
        std::string address;
        bool opens;
    };
    for (const auto& [address, opens] :
         {Case{"https://example.com/a.tar.gz", true}, Case{"HTTP://example.com/a", true},
          Case{"file:///usr/bin/orvell", false}, Case{"javascript:alert(1)", false},
          Case{"orvell://widget/open", false}, Case{"https:relative", false}}) {
        SCOPED_TRACE(address);
        serve(
            feed("<item><sparkle:version>300</sparkle:version><enclosure url=\"" + address + "\"/></item>"));
        Refusing refusing;
        opened.clear();
        Updater updater({.feedURL = server.baseUrl() + "/appcast.xml", .host = {"200", "6.1"}},
                        std::make_shared<CurlHttpClient>(), clock, refusing, refusing, refusing,
                        [this](const std::string& url) { opened.push_back(url); });
        updater.checkForUpdates();
        auto& queue = static_cast<ManualMainQueue&>(MainQueue::shared());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waits for the window and not for the end of the cycle: the reply is set when
        // showUpdateFound is called, which shows that the update was offered whatever its address.
        while (!refusing.reply && std::chrono::steady_clock::now() < deadline)
            if (queue.drain() == 0) std::this_thread::yield();
        ASSERT_TRUE(refusing.reply);
        refusing.reply(UserDriver::Choice::install);
        EXPECT_EQ(opened.size(), opens ? 1u : 0u);
        // An address is either opened or reported as refused, exactly once and never both.
        EXPECT_EQ(std::ranges::count(refusing.calls, "refused " + address), opens ? 0 : 1);
        // Choosing to install ends the session even when the page was refused, so a later check is
        // not blocked.
        EXPECT_FALSE(updater.isSessionOpen());
    }
}

} // namespace
} // namespace platform
