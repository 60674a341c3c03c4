#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "core/clients/NotificationServiceClient.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/recognition/ListenRoutingClient.h"
#include "core/recognition/MicrophonePermissionChecker.h"
#include "core/recognition/MockMusicRecognitionSession.h"
#include "core/recognition/MusicKitAuthorizationChecker.h"
#include "core/recognition/MusicKitBaselineEnrichmentClient.h"
#include "core/recognition/MusicRecognitionService.h"
#include "core/recognition/RecognitionCatalogClient.h"
#include "core/recognition/RecognitionTimeoutClock.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "core/recognition/ShazamdRecovery.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/concurrency/TestClock.h"
#include "platform/database/DatabaseError.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/log/SystemLog.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvell::testing {

// Sessions whose attempts answer what the test sends, in order. An attempt with nothing to answer
// waits, as a real one listens, until the test sends something or the attempt is cancelled; a
// cancelled attempt answers no match.
class ScriptedSessions {
public:
    void send(RecognitionSessionResult result) { results_.send(std::move(result)); }

    // Attempts then wait for what is sent even when cancelled, as a late verdict would come.
    std::atomic<bool> ignoresCancellation = false;

    int sessionsMade() const { return sessionsMade_; }
    // Sessions that someone still holds: the service, or an attempt that has not ended.
    int liveSessions() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(
            std::ranges::count_if(made_, [](const auto& made) { return !made.expired(); }));
    }
    int attempts() const { return attempts_; }
    int cancels() const { return cancels_; }

    std::shared_ptr<const MusicRecognitionSessionProvider> provider() {
        return std::make_shared<const MockMusicRecognitionSessionProvider>([this] {
            ++sessionsMade_;
            auto session = std::make_shared<MockMusicRecognitionSession>();
            session->resultHandler = [this](std::stop_token stop) -> RecognitionSessionResult {
                ++attempts_;
                try {
                    if (auto result = results_.next(ignoresCancellation ? std::stop_token() : stop))
                        return *result;
                } catch (const platform::CancellationError&) {
                }
                return RecognitionNoMatch{};
            };
            session->cancelHandler = [this] { ++cancels_; };
            std::lock_guard lock(mutex_);
            made_.push_back(session);
            return session;
        });
    }

private:
    platform::AsyncChannel<RecognitionSessionResult> results_;
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<MusicRecognitionSession>> made_;
    std::atomic<int> sessionsMade_ = 0;
    std::atomic<int> attempts_ = 0;
    std::atomic<int> cancels_ = 0;
};

inline RecognitionMatchResult matchOf(const std::string& shazamID, float confidence = 0.9F) {
    platform::MatchedMediaItem item;
    item.shazamID = shazamID;
    item.title = "Title " + shazamID;
    item.artist = "Artist " + shazamID;
    item.confidence = confidence;
    return {.shazamID = shazamID,
            .title = item.title,
            .artist = item.artist,
            .confidence = confidence,
            .mediaItem = item};
}

inline RecognitionSessionError matchAttemptFailed() {
    return {.domain = "co.tavrin.Orvell.matching",
            .code = RecognitionSessionError::matchAttemptFailedCode,
            .localizedDescription = "The match attempt failed."};
}

// A recognition service over scripted sessions, test clocks, a history database file and
// recording clients. Every wait for the service's tasks drains the main queue until the condition
// holds; only those waits use real time, and only as a guard.
class RecognitionServiceTest : public ::testing::Test {
protected:
    using Seconds = std::chrono::seconds;

    ~RecognitionServiceTest() override {
        service.reset();
        mainQueue().drain();
    }

    platform::ManualMainQueue& mainQueue() {
        return static_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    }

    // Drains the main queue until `condition` holds; false after a real-time guard.
    template <class Condition>
    bool settle(const Condition& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            mainQueue().drain();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Drains until `count` threads sleep on `sleepClock`.
    bool settleSleepers(platform::TestClock& sleepClock, std::size_t count) {
        return settle([&] { return sleepClock.sleeperCount() >= count; });
    }

    MusicRecognitionService& makeService() {
        diagnostics.start();
        dependencies.emplace([this](platform::DependencyValues& values) {
            values.set<MusicRecognitionSessionProviderKey>(sessions.provider());
            values.set<platform::ClockKey>(clock);
            values.set<RecognitionTimeoutClockKey>(timeoutClock);
            values.set<ShazamdRecoveryKey>({.recover = [this] {
                ++recoveries;
                return recoverySucceeds.load();
            }});
            values.set<MicrophonePermissionCheckerKey>(
                {.authorizationStatus = [this] { return microphoneStatus.load(); }});
            values.set<MusicKitAuthorizationCheckerKey>(
                {.currentStatus = [this] { return musicKitStatus.load(); }});
            values.set<SettingsWindowOpenerKey>({.showSettings = [this] {
                shownSettingsTabs.push_back(platform::dependency<platform::SharedValuesKey>()
                                                ->stringValue("selectedSettingsTab")
                                                .value_or(""));
            }});
            auto persistence = RecognitionPersistence::live(database.queue());
            if (lookupsFail)
                persistence.fetchTrackByShazamID = [](const std::string&) -> std::optional<Track> {
                    throw std::runtime_error("disk I/O error");
                };
            persistence.saveRecognition =
                [this, save = persistence.saveRecognition](const platform::MatchedMediaItem& item,
                                                           const std::vector<ChannelInstanceID>& routed,
                                                           platform::Date recognizedAt) {
                    if (disksFull) throw platform::DatabaseError(SQLITE_FULL, "database or disk is full");
                    return save(item, routed, recognizedAt);
                };
            values.set<RecognitionPersistenceKey>(persistence);
            values.set<platform::DateGeneratorKey>(platform::DateGenerator([this] { return now(); }));
            values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
            values.set<ListenRoutingClientKey>({.routedInstanceIDs = [this](ListenSource source) {
                std::lock_guard lock(mutex);
                routedSources.push_back(source);
                if (routingFails) throw std::runtime_error("The channel registry is not loaded");
                return routedInstanceIDs;
            }});
            values.set<MusicKitBaselineEnrichmentClientKey>(
                {.enqueue =
                     [this](const platform::UUID& trackID, MusicKitBaselineEnrichmentPriority priority) {
                         std::lock_guard lock(mutex);
                         enrichmentQueue.emplace_back(trackID, priority);
                     },
                 .startProcessingIfNeeded =
                     [this] {
                         std::lock_guard lock(mutex);
                         ++enrichmentStarts;
                     }});
            values.set<ChannelRegistryKey>(registry);
            auto catalog = RecognitionCatalogClientKey::testValue();
            catalog.itemCount = [this] { return catalogItems.load(); };
            values.set<RecognitionCatalogClientKey>(catalog);
            values.set<NotificationServiceClientKey>(
                {.postNotification = [this](const std::string& title, const std::string& body,
                                            const std::optional<std::string>&,
                                            const std::map<std::string, std::string>&) {
                    std::lock_guard lock(mutex);
                    notifications.emplace_back(title, body);
                }});
        });
        service = std::make_unique<MusicRecognitionService>(errorHandler);
        return *service;
    }

    platform::Date now() const {
        std::lock_guard lock(mutex);
        return currentDate;
    }
    void advanceDate(Seconds seconds) {
        std::lock_guard lock(mutex);
        currentDate += seconds;
    }

    // The service's lines in the system log so far, each with its level.
    std::vector<std::pair<platform::SystemLogLevel, std::string>> serviceLog() const {
        std::vector<std::pair<platform::SystemLogLevel, std::string>> lines;
        for (const auto& entry : diagnostics.systemLogEntries())
            if (entry.category == MusicRecognitionService::category)
                lines.emplace_back(entry.level, entry.message);
        return lines;
    }
    std::size_t countLogged(platform::SystemLogLevel level, const std::string& message) const {
        return static_cast<std::size_t>(std::ranges::count(serviceLog(), std::pair{level, message}));
    }
    bool loggedInfo(const std::string& message) const {
        return countLogged(platform::SystemLogLevel::info, message) > 0;
    }
    bool loggedError(const std::string& message) const {
        return countLogged(platform::SystemLogLevel::error, message) > 0;
    }
    // Whether the diagnostics log has `text` (free of characters that it escapes).
    bool inDiagnosticsLog(const std::string& text) const {
        return std::ranges::any_of(diagnostics.entries(),
                                   [&](const auto& entry) { return entry.text == text; });
    }

    // Starts the loop and waits until its first attempt listens.
    void startListening() {
        service->start();
        ASSERT_TRUE(settle([&] { return sessions.attempts() == attemptsSoFar + 1; }));
        ++attemptsSoFar;
    }
    // Lets the loop's pause pass and waits until the next attempt listens. `sleepers` counts the
    // pause with the other timers that sleep on the clock then.
    void nextLoopAttempt(Seconds pause = Seconds(60), std::size_t sleepers = 1) {
        ASSERT_TRUE(settle([&] { return !service->isRecognizing(); }));
        ASSERT_TRUE(settleSleepers(*clock, sleepers));
        clock->advance(pause);
        ASSERT_TRUE(settle([&] { return sessions.attempts() == attemptsSoFar + 1; }));
        ++attemptsSoFar;
    }
    // Answers the listening attempt and waits until the cycle has ended (which a recovery delays).
    void answer(RecognitionSessionResult result) {
        sessions.send(std::move(result));
        ASSERT_TRUE(settle([&] { return !service->isRecognizing(); }));
    }
    // Runs one one-shot recognition that answers `result` and waits until its driver has ended.
    void recognizeOnce(RecognitionSessionResult result) {
        service->recognizeNow();
        const int attempt = ++attemptsSoFar;
        ASSERT_TRUE(settle([&] { return sessions.attempts() == attempt; }));
        answer(std::move(result));
        ASSERT_TRUE(settle([&] { return !service->oneShotDriver(); }));
    }
    // Lets the listening attempt time out and waits until the cycle has ended.
    void timeOut() {
        ASSERT_TRUE(settleSleepers(*timeoutClock, 1));
        timeoutClock->advance(MusicRecognitionService::recognitionTimeout);
        ASSERT_TRUE(settle([&] { return !service->isRecognizing(); }));
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler =
        std::make_shared<plintha::RecordingErrorHandler>();
    ScriptedSessions sessions;
    std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
    std::shared_ptr<platform::TestClock> timeoutClock = std::make_shared<platform::TestClock>();
    std::atomic<MicrophoneAuthorizationStatus> microphoneStatus = MicrophoneAuthorizationStatus::authorized;
    std::atomic<MusicAuthorizationStatus> musicKitStatus = MusicAuthorizationStatus::authorized;
    std::atomic<bool> recoverySucceeds = false;
    std::atomic<std::int64_t> catalogItems = 1;
    std::atomic<int> recoveries = 0;
    bool lookupsFail = false;
    // Saves then fail as on a full disk.
    std::atomic<bool> disksFull = false;
    // Main queue.
    std::vector<std::string> shownSettingsTabs;
    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    RecordsTestDatabase database;
    ChannelRegistry registry = ChannelRegistryKey::testValue();

    mutable std::mutex mutex;
    // Title and body of each desktop notification posted.
    std::vector<std::pair<std::string, std::string>> notifications;
    platform::Date currentDate = date(1'700'000'000'000);
    // What the routing was asked for, and what it answers.
    std::vector<ListenSource> routedSources;
    std::vector<ChannelInstanceID> routedInstanceIDs{ChannelInstanceID{"listenbrainz-1"},
                                                     ChannelInstanceID{"lastfm-1"}};
    bool routingFails = false;

    // The listen's outbox entries, by instance in the order stored.
    std::vector<ChannelInstanceID> outboxInstancesOf(const platform::UUID& listenID) {
        std::vector<ChannelInstanceID> instances;
        for (const auto& entry : database.fetchAll<ChannelOutbox>()) {
            if (entry.listenID == listenID) instances.push_back(entry.channelID);
        }
        return instances;
    }
    std::vector<std::pair<platform::UUID, MusicKitBaselineEnrichmentPriority>> enrichmentQueue;
    int enrichmentStarts = 0;

    int attemptsSoFar = 0;
    // The persistence clients read "now" and new identifiers at every call, so the values stay
    // in place for the whole test.
    std::optional<platform::DependencyScope> dependencies;
    std::unique_ptr<MusicRecognitionService> service;
};

} // namespace orvell::testing
