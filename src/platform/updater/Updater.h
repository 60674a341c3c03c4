#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/http/HttpClient.h"
#include "platform/updater/AppcastParser.h"
#include "platform/updater/UpdaterDelegates.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace platform {

struct UpdaterSettings {
    // The appcast's address.
    std::string feedURL{};
    AppcastHost host{};
    // How often the updater checks by itself once started; nothing for never. A check is due one
    // interval after the last one, so a program that runs only a while each day still checks;
    // with no check on record the first is due at the start.
    std::optional<Clock::Duration> checkInterval{};
    std::chrono::milliseconds fetchTimeout{30'000};
    // The wall clock, and where the time of the last check is kept between runs (nothing: kept
    // only while the updater lives).
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    std::function<std::optional<Date>()> lastCheckTime{};
    std::function<void(Date)> recordCheckTime{};
};

// A small software updater over an RSS appcast. It fetches the feed off the main queue, asks its
// delegate which item to offer and hands found updates to the user through the user driver.
// Installing opens the release's download or information page in the browser, and only a web
// (https or http) address: nothing the updater fetches is ever run. Every call and every delegate call
// happens on the main queue.
//
// A request while a check or an update session runs is refused with a finished cycle carrying
// UpdaterErrorCode::checkInProgress, so a caller never waits for a cycle that will not come.
class Updater {
public:
    using PageOpener = std::function<void(const std::string& url)>;

    Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
            UpdaterDelegate& delegate, UserDriverDelegate& userDriverDelegate, UserDriver& userDriver,
            PageOpener openPage);
    // Stops the schedule and any fetch; results that arrive afterwards are dropped.
    ~Updater();

    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Starts the schedule of background checks; further calls do nothing.
    void startUpdater();
    // A check whose found update goes to the standard window; with a session open, brings that
    // session's window to the front instead.
    void checkForUpdates();
    // A check whose found update goes through the user driver delegate.
    void checkForUpdatesInBackground();
    // A check that only tells the updater delegate and shows nothing.
    void checkForUpdateInformation();

    bool isCycleRunning() const { return cycleRunning_; }
    bool isSessionOpen() const { return session_.has_value(); }

private:
    struct Session {
        AppcastItem item;
        // False while the application announces a scheduled update itself.
        bool shown = false;
    };
    struct FetchResult;

    bool beginCycle(UpdateCheckKind kind);
    void fetch(UpdateCheckKind kind);
    void finishFetch(UpdateCheckKind kind, const FetchResult& result);
    void present(UpdateCheckKind kind, const AppcastItem& item);
    void bringSessionToFront();
    void showWindow(UserUpdateState state);
    void endSession();
    std::optional<AppcastItem> defaultBest(const Appcast& appcast) const;
    Clock::Duration untilNextScheduledCheck() const;
    void runScheduledCheck();
    void openInstallPage(const AppcastItem& item);
    static void post(std::weak_ptr<bool> alive, std::function<void()> job);

    UpdaterSettings settings_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Clock> clock_;
    UpdaterDelegate& delegate_;
    UserDriverDelegate& userDriverDelegate_;
    UserDriver& userDriver_;
    PageOpener openPage_;
    bool started_ = false;
    bool cycleRunning_ = false;
    std::optional<Date> lastCheckTime_;
    std::optional<Session> session_;
    // Jobs posted to the main queue hold this weakly and do nothing once the updater is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::jthread schedule_;
    std::jthread fetch_;
};

} // namespace platform
