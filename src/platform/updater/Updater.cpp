/*
 * Runs one update check at a time: it starts on the main queue, a worker thread fetches and parses
 * the feed, and the result is posted back to the main queue, where the delegate picks an item and
 * a session may open. cycleRunning_ covers the time from the start of the fetch until its result
 * is handled, and session_ the time from a found update to the user's choice; while either is set,
 * no new fetch starts. A second thread only keeps time for scheduled checks. Both threads leave
 * that state alone and reach it through post.
 */
#include "platform/updater/Updater.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/http/HttpError.h"
#include "platform/updater/VersionComparison.h"
#include "platform/updater/WebAddress.h"

#include <algorithm>
#include <variant>

namespace platform {
// What the worker thread hands to the main queue: the parsed feed or the error that ended the
// fetch, never both.
struct Updater::FetchResult {
    std::variant<Appcast, UpdaterError> value;
};

Updater::Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
                 UpdaterDelegate& delegate, UserDriverDelegate& userDriverDelegate, UserDriver& userDriver,
                 PageOpener openPage)
    : settings_(std::move(settings)), http_(std::move(http)), clock_(std::move(clock)), delegate_(delegate),
      userDriverDelegate_(userDriverDelegate), userDriver_(userDriver), openPage_(std::move(openPage)) {}

// alive_ goes first, so jobs already queued turn into no-ops. Both threads are asked to stop
// before either is joined, so they wind down together. The joins happen when the jthread members
// are destroyed; being declared last, they go before the client, clock and settings that the
// threads use.
Updater::~Updater() {
    alive_.reset();
    schedule_.request_stop();
    fetch_.request_stop();
}

// The weak reference is tested when the job runs, not when it is posted. Since the updater is also
// destroyed on the main queue, it can't disappear between the test and the start of the job.
void Updater::post(std::weak_ptr<bool> alive, std::function<void()> job) {
    MainQueue::shared().post([alive = std::move(alive), job = std::move(job)] {
        if (alive.lock()) job();
    });
}

void Updater::startUpdater() {
    if (started_) return;
    started_ = true;
    if (!settings_.checkInterval) return;
    if (settings_.lastCheckTime) lastCheckTime_ = settings_.lastCheckTime();
    // The first wait is worked out here, on the main queue, because lastCheckTime_ may not be read
    // from the thread.
    schedule_ = std::jthread([this, alive = std::weak_ptr(alive_), interval = *settings_.checkInterval,
                              first = untilNextScheduledCheck()](std::stop_token stop) {
        // The loop has no exit of its own: a stop request makes the sleep throw CancellationError,
        // which ends the thread quietly.
        try {
            auto wait = first;
            while (true) {
                clock_->sleepFor(wait, stop);
                wait = interval;
                // The thread ticks at a fixed interval and doesn't know about other checks.
                // Whether a tick leads to a check is decided on the main queue.
                post(alive, [this] { runScheduledCheck(); });
            }
        } catch (const CancellationError&) {
        }
    });
}

// Needs checkInterval to be set, which holds because both callers depend on a schedule. With an
// interval of 24 hours, a check 1 hour ago gives 23 hours, and one 25 hours ago gives -1, raised
// to zero.
Clock::Duration Updater::untilNextScheduledCheck() const {
    if (!lastCheckTime_) return Clock::Duration::zero();
    const auto elapsed = settings_.now() - *lastCheckTime_;
    // A last check in the future means the clock was set back: the check is due now.
    if (elapsed < Clock::Duration::zero()) return Clock::Duration::zero();
    return std::max(Clock::Duration::zero(), *settings_.checkInterval - elapsed);
}

// A skipped tick is not made up for. With a 24-hour interval and a user's check at hour 12, the
// tick at hour 24 still finds 12 hours to go, and the next one comes at hour 48.
void Updater::runScheduledCheck() {
    // The updater's own checks need no answer: one that finds a check or session running, or
    // a check made meanwhile, is simply skipped.
    if (cycleRunning_ || session_ || untilNextScheduledCheck() > Clock::Duration::zero()) return;
    fetch(UpdateCheckKind::updatesInBackground);
}

bool Updater::beginCycle(UpdateCheckKind kind) {
    if (cycleRunning_ || session_) {
        // Posted and not called directly, so the delegate hears of the refusal only after the
        // caller's request has returned.
        post(alive_, [this, kind] {
            delegate_.didFinishUpdateCycle(kind,
                                           UpdaterError{UpdaterErrorCode::checkInProgress,
                                                        "An update check or session is already running."});
        });
        return false;
    }
    fetch(kind);
    return true;
}

void Updater::checkForUpdates() {
    // Only an open session is brought forward. If a check is merely running, the request goes on
    // to beginCycle and is refused there.
    if (session_) {
        bringSessionToFront();
        return;
    }
    beginCycle(UpdateCheckKind::updates);
}

void Updater::checkForUpdatesInBackground() {
    beginCycle(UpdateCheckKind::updatesInBackground);
}

void Updater::checkForUpdateInformation() {
    beginCycle(UpdateCheckKind::updateInformation);
}

// The time is recorded before the request goes out, so a failed check also puts off the next
// scheduled one. Assigning fetch_ joins the previous thread, which has already posted its result
// by the time cycleRunning_ allows another fetch.
void Updater::fetch(UpdateCheckKind kind) {
    cycleRunning_ = true;
    lastCheckTime_ = settings_.now();
    if (settings_.recordCheckTime) settings_.recordCheckTime(*lastCheckTime_);
    // The thread holds its own weak reference: alive_ itself is only touched on the main queue.
    fetch_ = std::jthread([this, alive = std::weak_ptr(alive_), kind](std::stop_token stop) {
        // The variant needs some value to start with; each path that reaches the post below
        // replaces it.
        FetchResult result{UpdaterError{}};
        try {
            const auto response = http_->send(
                HttpRequest{.url = settings_.feedURL,
                            .headers =
                                HttpHeaders{{"Accept", "application/rss+xml, application/xml, text/xml"}},
                            .timeout = settings_.fetchTimeout,
                            .maxBodyBytes = AppcastParser::maxFeedBytes},
                stop);
            // Only a 2xx answer is parsed, so the page that comes with an error status is not
            // mistaken for a broken feed.
            if (response.status < 200 || response.status > 299)
                result.value = UpdaterError{UpdaterErrorCode::feedUnavailable,
                                            "The update feed answered with status " +
                                                std::to_string(response.status) + "."};
            else
                result.value = AppcastParser::parse(response.body, settings_.host);
        } catch (const HttpError& error) {
            // After a stop request the error is just the aborted transfer, so nothing is reported.
            if (stop.stop_requested()) return;
            result.value = UpdaterError{UpdaterErrorCode::feedUnavailable, error.what()};
        } catch (const AppcastError& error) {
            result.value = UpdaterError{UpdaterErrorCode::invalidFeed, error.what()};
        }
        post(alive, [this, kind, result = std::move(result)] { finishFetch(kind, result); });
    });
}

// cycleRunning_ is cleared before didFinishUpdateCycle on each path, so a delegate may start its
// next check from that call. During the earlier delegate calls it is still set, and a check
// requested there is refused.
void Updater::finishFetch(UpdateCheckKind kind, const FetchResult& result) {
    if (const auto* error = std::get_if<UpdaterError>(&result.value)) {
        cycleRunning_ = false;
        if (kind == UpdateCheckKind::updates) userDriver_.showUpdaterError(*error);
        delegate_.didFinishUpdateCycle(kind, *error);
        return;
    }
    const auto& appcast = std::get<Appcast>(result.value);
    delegate_.didFinishLoadingAppcast(appcast);
    auto chosen = delegate_.bestValidUpdate(appcast);
    // An unset answer leaves the choice to the updater, while an empty item is an answer meaning
    // no update and is not replaced.
    if (!chosen) chosen = defaultBest(appcast);
    // The delegate's choice is trusted as to which release is best; only whether it may be
    // installed here is checked again.
    const bool found = chosen && !chosen->isEmpty && chosen->minimumOperatingSystemVersionIsOK &&
                       chosen->maximumOperatingSystemVersionIsOK && chosen->minimumUpdateVersionIsOK;
    if (!found) {
        const UpdaterError error{UpdaterErrorCode::noUpdateFound, "No newer version is available."};
        delegate_.didNotFindUpdate(error);
        cycleRunning_ = false;
        if (kind == UpdateCheckKind::updates) userDriver_.showUpdateNotFound();
        delegate_.didFinishUpdateCycle(kind, error);
        return;
    }
    delegate_.didFindValidUpdate(*chosen);
    // From here on the session, if present opens one, is what holds back further checks.
    cycleRunning_ = false;
    present(kind, *chosen);
    delegate_.didFinishUpdateCycle(kind, std::nullopt);
}

void Updater::present(UpdateCheckKind kind, const AppcastItem& item) {
    switch (kind) {
    case UpdateCheckKind::updateInformation:
        return;
    case UpdateCheckKind::updatesInBackground:
        // The session opens before the delegate is told, and stays open unshown if the application
        // announces the update itself. It then waits for checkForUpdates to open the window.
        session_ = Session{item, false};
        if (userDriverDelegate_.supportsGentleScheduledUpdateReminders() &&
            !userDriverDelegate_.shouldHandleShowingScheduledUpdate(item, false)) {
            // The application announces it; the window opens when the user turns to it.
            userDriverDelegate_.willHandleShowingUpdate(false, item, UserUpdateState{.userInitiated = false});
            return;
        }
        userDriverDelegate_.willHandleShowingUpdate(true, item, UserUpdateState{.userInitiated = false});
        showWindow(UserUpdateState{.userInitiated = false});
        return;
    case UpdateCheckKind::updates:
        session_ = Session{item, false};
        userDriverDelegate_.willHandleShowingUpdate(true, item, UserUpdateState{.userInitiated = true});
        showWindow(UserUpdateState{.userInitiated = true});
        return;
    }
}

// Requires an open session. If the window was never shown it opens now, and counts as user
// initiated even though a scheduled check found the update.
void Updater::bringSessionToFront() {
    if (session_->shown)
        userDriver_.showUpdateInFocus();
    else
        showWindow(UserUpdateState{.userInitiated = true});
    userDriverDelegate_.didReceiveUserAttention(session_->item);
}

void Updater::showWindow(UserUpdateState state) {
    session_->shown = true;
    userDriver_.showUpdateFound(session_->item, state,
                                [this, alive = std::weak_ptr<bool>(alive_)](UserDriver::Choice choice) {
                                    // A late answer, after the updater is gone or the session has
                                    // ended, is ignored.
                                    if (!alive.lock() || !session_) return;
                                    if (choice == UserDriver::Choice::install)
                                        openInstallPage(session_->item);
                                    endSession();
                                });
}

// Without a page nothing is opened, and with a refused address only the delegate is told. The
// session ends in all three cases, since the caller closes it afterwards.
void Updater::openInstallPage(const AppcastItem& item) {
    const auto page = item.installPage();
    if (!page) return;
    if (!isWebAddress(*page)) {
        delegate_.didRefuseInstallPage(*page);
        return;
    }
    openPage_(*page);
}

// The delegate is told while the session still counts as open.
void Updater::endSession() {
    userDriverDelegate_.willFinishUpdateSession();
    session_.reset();
}

// Picks the highest version above the running one. An item without a channel is open to everybody;
// one with a channel needs it to be allowed. With 200 running, items 200, 300 and 250 give 300,
// and among equal versions the first in the feed wins.
std::optional<AppcastItem> Updater::defaultBest(const Appcast& appcast) const {
    const auto channels = delegate_.allowedChannels();
    const AppcastItem* best = nullptr;
    for (const auto& item : appcast.items) {
        if (item.channel && !channels.contains(*item.channel)) continue;
        if (compareVersions(item.versionString, settings_.host.applicationVersion) <= 0) continue;
        if (!best || compareVersions(item.versionString, best->versionString) > 0) best = &item;
    }
    if (!best) return AppcastItem::emptyAppcastItem();
    return *best;
}

} // namespace platform
