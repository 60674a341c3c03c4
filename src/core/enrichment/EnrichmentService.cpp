#include "core/enrichment/EnrichmentService.h"

#include "core/channels/http/HttpRequestError.h"
#include "core/channels/scrobbling/EnrichmentTrigger.h"
#include "core/enrichment/DeezerAPI.h"
#include "core/enrichment/EnrichmentTimeoutError.h"
#include "core/events/AppEvents.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/SystemClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorHandlerKey.h"
#include "plintha/errortracking/ErrorTypeName.h"
#include "plintha/errortracking/SentryTransaction.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <string>
#include <utility>

namespace orvell {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

std::string trackPrefix(const platform::UUID& trackID) {
    return "[" + trackID.toString() + "] ";
}

std::string entryPrefix(const platform::UUID& trackID, ChannelType channel) {
    return "[" + trackID.toString() + ":" + std::string(rawValue(channel)) + "] ";
}

plintha::ErrorMetadata entryMetadata(const ServiceEnrichment& entry) {
    return {{"trackID", entry.trackID.toString()}, {"channelID", std::string(rawValue(entry.channelID))}};
}

// A lookup cut short by its time-out or by cancellation, rather than one the service refused.
bool isTimeoutOrCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EnrichmentTimeoutError&) {
        return true;
    } catch (const platform::CancellationError&) {
        return true;
    } catch (const HttpRequestError& error) {
        return error.transportError() && error.transportError()->code() == platform::HttpErrorCode::cancelled;
    } catch (...) {
        return false;
    }
}

// The outcome of one lookup that runs on its own thread while the caller waits for it or for the
// time-out, whichever comes first.
struct LookupOutcome {
    std::mutex mutex;
    std::optional<EnrichmentResult> result;
    std::exception_ptr failure;
};

} // namespace

EnrichmentService::EnrichmentService(DeezerLookup deezerLookup, int maxParallelChannels,
                                     std::chrono::milliseconds queryTimeout,
                                     std::shared_ptr<platform::Clock> timeoutClock)
    : persistence_(platform::dependency<ServiceEnrichmentPersistenceKey>()),
      registry_(platform::dependency<ChannelRegistryKey>()),
      lookups_(EnrichmentLookups::fromDependencies(std::move(deezerLookup))),
      clock_(platform::dependency<platform::ClockKey>()),
      timeoutClock_(timeoutClock ? std::move(timeoutClock) : std::make_shared<platform::SystemClock>()),
      errorHandler_(platform::dependency<plintha::ErrorHandlerKey>()), queryTimeout_(queryTimeout),
      maxParallelChannels_(maxParallelChannels) {}

EnrichmentService::~EnrichmentService() = default;

void EnrichmentService::start() {
    {
        std::lock_guard lock(mutex_);
        if (isRunning_) return;
        isRunning_ = true;
    }
    plintha::log(category, "Starting EnrichmentService");
    resetOrphanedEntries();
    cleanUpOldEntries();
    std::lock_guard lock(mutex_);
    // A stop() that came while the entries were being tidied up wins.
    if (!isRunning_) return;
    pollingTask_ = platform::Task([this](std::stop_token stop) { processQueue(stop); });
}

void EnrichmentService::stop() {
    platform::Task polling;
    {
        std::lock_guard lock(mutex_);
        polling = std::move(pollingTask_);
        isRunning_ = false;
    }
    plintha::log(category, "Stopping EnrichmentService");
    polling.cancel();
    polling.join();
}

void EnrichmentService::resetOrphanedEntries() {
    try {
        const auto count = persistence_.resetOrphanedInProgress();
        if (count > 0)
            plintha::log(category,
                         "Reset " + std::to_string(count) + " orphaned in-progress entries to pending");
    } catch (const std::exception& error) {
        plintha::logWarning(category, std::string("Failed to reset orphaned entries: ") + error.what());
        report(error, {{"operation", "resetOrphanedInProgress"}});
    }
}

void EnrichmentService::cleanUpOldEntries() {
    try {
        const auto count = persistence_.deleteOlderThan(cleanupAgeDays);
        if (count > 0)
            plintha::log(category, "Cleaned up " + std::to_string(count) + " old enrichment entries");
    } catch (const std::exception& error) {
        plintha::logWarning(category, std::string("Failed to cleanup old entries: ") + error.what());
        report(error, {{"operation", "deleteOlderThan"}});
    }
}

void EnrichmentService::processQueue(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::vector<EnrichmentWithTrack> entries;
        bool fetched = false;
        try {
            entries = persistence_.fetchPending();
            fetched = true;
        } catch (const std::exception& error) {
            plintha::logWarning(category,
                                std::string("Failed to fetch pending enrichment entries: ") + error.what());
            report(error, {{"operation", "fetchPending"}});
        }
        if (fetched && !entries.empty()) {
            // One group per channel type, in the order of each type's oldest entry.
            std::vector<Group> groups;
            for (auto& entry : entries) {
                const auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& candidate) {
                    return candidate.front().first.channelID == entry.first.channelID;
                });
                if (group == groups.end()) {
                    groups.push_back({std::move(entry)});
                } else {
                    group->push_back(std::move(entry));
                }
            }
            processGroups(groups, stop);
        }
        try {
            clock_->sleepFor(pollingInterval, stop);
        } catch (const platform::CancellationError&) {
            return;
        }
    }
}

void EnrichmentService::processGroups(const std::vector<Group>& groups, std::stop_token stop) {
    // Each worker takes the next group not yet begun, so at most maxParallelChannels types are
    // looked up at once and a type's entries go one after another.
    std::atomic<std::size_t> nextGroup = 0;
    const auto workerCount = std::min<std::size_t>(groups.size(), std::max(maxParallelChannels_, 0));
    std::vector<platform::Task> workers;
    workers.reserve(workerCount);
    for (std::size_t worker = 0; worker < workerCount; ++worker) {
        workers.emplace_back([this, &groups, &nextGroup, stop](std::stop_token) {
            for (auto index = nextGroup++; index < groups.size(); index = nextGroup++) {
                for (const auto& [entry, track] : groups[index]) {
                    // Once stopping, the entries not yet begun stay pending rather than spend an
                    // attempt on a cancelled lookup.
                    if (stop.stop_requested()) return;
                    processEntry(entry, track, stop);
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

void EnrichmentService::enqueueForEnabledServices(const platform::UUID& trackID) {
    const auto prefix = trackPrefix(trackID);
    for (const auto channel : enrichableChannels) {
        if (!registry_.isEnabled(channel) || !registry_.isConfigured(channel)) continue;
        const std::string name(rawValue(channel));
        try {
            if (persistence_.fetch(trackID, channel)) {
                plintha::log(category, prefix + "createPending skipped (already exists): " + name);
            } else {
                persistence_.createPending(trackID, channel);
                plintha::log(category, prefix + "createPending ok: " + name);
            }
        } catch (const std::exception& error) {
            plintha::logWarning(category, prefix + "createPending failed: " + name + ": " + error.what());
        }
    }
    checkAndNotifyCompletion(trackID);
}

void EnrichmentService::enrichImmediately(const platform::UUID& trackID, ChannelType channelID,
                                          std::stop_token stop) {
    const auto prefix = entryPrefix(trackID, channelID);
    plintha::log(category, prefix + "Immediate enrichment requested");
    try {
        const auto existing = persistence_.fetch(trackID, channelID);
        if (!existing) {
            persistence_.createPending(trackID, channelID);
        } else {
            switch (existing->status) {
            case ServiceEnrichmentStatus::pending:
            case ServiceEnrichmentStatus::failed:
                persistence_.resetToPending(trackID, channelID);
                break;
            case ServiceEnrichmentStatus::completed:
                return;
            case ServiceEnrichmentStatus::inProgress:
                break;
            }
        }
    } catch (const std::exception& error) {
        plintha::logWarning(category, prefix + "Failed to prepare for immediate enrichment: " + error.what());
        return;
    }
    std::optional<EnrichmentWithTrack> entry;
    try {
        entry = persistence_.fetchEntry(trackID, channelID);
    } catch (const std::exception& error) {
        plintha::logWarning(category,
                            prefix + "Failed to fetch entry for immediate processing: " + error.what());
        return;
    }
    if (!entry) return;
    processEntry(entry->first, entry->second, std::move(stop));
}

void EnrichmentService::startImmediateEnrichment(const platform::UUID& trackID, ChannelType channelID) {
    immediateTasks_.start(
        [this, trackID, channelID](std::stop_token stop) { enrichImmediately(trackID, channelID, stop); });
}

void EnrichmentService::processEntry(const ServiceEnrichment& entry, const Track& track,
                                     std::stop_token stop) {
    const auto prefix = entryPrefix(entry.trackID, entry.channelID);
    const auto completeWithoutData = [&] {
        persistence_.markCompleted(entry.trackID, entry.channelID, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt);
    };

    try {
        if (!persistence_.trackExists(track.id)) {
            completeWithoutData();
            return;
        }
    } catch (const std::exception& error) {
        plintha::logWarning(category, prefix + "Failed to check track existence: " + error.what());
        report(error, entryMetadata(entry));
        return;
    }

    if (track.artist.empty() || track.title.empty()) {
        plintha::log(category, prefix + "Track missing artist or title, marking completed with no result");
        try {
            completeWithoutData();
        } catch (const std::exception&) {
            // The entry stays open and is looked at again in the next cycle.
        }
        return;
    }

    // Indexed by the failed attempts so far: 5 s before the second attempt, 30 s before the third.
    if (entry.attempts > 0 && std::cmp_less(entry.attempts, retryDelays.size())) {
        try {
            clock_->sleepFor(retryDelays[static_cast<std::size_t>(entry.attempts)], stop);
        } catch (const platform::CancellationError&) {
            return;
        }
    }

    try {
        persistence_.markInProgress(entry.trackID, entry.channelID);
    } catch (const std::exception& error) {
        plintha::logWarning(category, prefix + "Failed to mark in progress: " + error.what());
        return;
    }

    const auto started = timeoutClock_->now();
    plintha::log(category, prefix + "queryService start");
    std::optional<EnrichmentResult> result;
    std::exception_ptr failure;
    {
        plintha::SentryTransaction transaction("Enrich track", "enrich");
        transaction.setTag("channel", std::string(rawValue(entry.channelID)));
        try {
            result = queryWithTimeout(entry.channelID, track, stop);
        } catch (...) {
            failure = std::current_exception();
            transaction.setFailed();
        }
    }
    const auto elapsed = duration_cast<milliseconds>(timeoutClock_->now() - started);

    if (result) {
        plintha::log(category,
                     prefix + "queryService exit (ok) after " + std::to_string(elapsed.count()) + "ms");
        try {
            persistence_.markCompleted(entry.trackID, entry.channelID, result->url, result->externalID,
                                       result->releaseYear, result->albumTitle, result->artworkURL);
        } catch (...) {
            recordFailure(entry, std::current_exception());
            return;
        }
        plintha::log(category, prefix + "Enriched, url: " + result->url.value_or("none") +
                                   ", id: " + result->externalID.value_or("none"));
        if (result->durationSeconds) backfillDuration(entry, *result->durationSeconds);
        checkAndNotifyCompletion(entry.trackID);
        return;
    }

    const auto threshold = static_cast<std::int64_t>(static_cast<double>(queryTimeout_.count()) * 0.9);
    if (isTimeoutOrCancellation(failure) && elapsed.count() >= threshold) {
        plintha::logWarning(category, prefix + "queryService timeout after " +
                                          std::to_string(elapsed.count()) +
                                          "ms (channel=" + std::string(rawValue(entry.channelID)) + ")");
    } else {
        plintha::log(category,
                     prefix + "queryService exit (failed) after " + std::to_string(elapsed.count()) + "ms");
    }
    recordFailure(entry, failure);
}

void EnrichmentService::recordFailure(const ServiceEnrichment& entry, const std::exception_ptr& failure) {
    const auto prefix = entryPrefix(entry.trackID, entry.channelID);
    plintha::logWarning(category, prefix + "Enrichment failed: " + plintha::errorDescription(failure));
    try {
        persistence_.markFailed(entry.trackID, entry.channelID, maxRetryAttempts);
    } catch (const std::exception& error) {
        plintha::logWarning(category, prefix + "Failed to mark enrichment entry as failed: " + error.what());
        report(error, entryMetadata(entry));
    }
    checkAndNotifyCompletion(entry.trackID);
}

void EnrichmentService::backfillDuration(const ServiceEnrichment& entry, double seconds) {
    const auto prefix = entryPrefix(entry.trackID, entry.channelID);
    try {
        if (persistence_.updateTrackDurationIfMissing(entry.trackID, seconds)) {
            plintha::log(category, prefix + "Backfilled track duration: " +
                                       std::to_string(static_cast<std::int64_t>(seconds)) + "s");
        }
    } catch (const std::exception& error) {
        plintha::logWarning(category, prefix + "Failed to update track duration: " + error.what());
    }
}

void EnrichmentService::checkAndNotifyCompletion(const platform::UUID& trackID) {
    try {
        if (!persistence_.allComplete(trackID)) return;
    } catch (const std::exception& error) {
        plintha::logWarning(category,
                            trackPrefix(trackID) + "Failed to check completion status: " + error.what());
        return;
    }
    platform::MainQueue::shared().post(
        [trackID] { platform::EventBus::shared().post(AppEvents::trackEnriched(), trackID); });
}

EnrichmentResult EnrichmentService::queryWithTimeout(ChannelType channel, const Track& track,
                                                     std::stop_token stop) {
    // The lookup runs on a task of its own; this thread waits for its end or the time-out,
    // whichever comes first. Either way the lookup has ended before this returns.
    auto outcome = std::make_shared<LookupOutcome>();
    std::stop_source waitEnded;
    platform::Task lookup(
        [this, channel, track, outcome, waitEnded,
         trace = plintha::SentryTransaction::current()](std::stop_token lookupStop) mutable {
            // The lookup's exchanges belong to the trace of the enrichment that waits for it.
            const plintha::SentryTransaction::Scope traced(std::move(trace));
            try {
                auto result = lookups_.query(channel, track, lookupStop);
                std::lock_guard lock(outcome->mutex);
                outcome->result = std::move(result);
            } catch (...) {
                std::lock_guard lock(outcome->mutex);
                outcome->failure = std::current_exception();
            }
            waitEnded.request_stop();
        });
    const std::stop_callback forwardStop(stop, [&] {
        lookup.cancel();
        waitEnded.request_stop();
    });
    bool timedOut = false;
    try {
        timeoutClock_->sleepFor(queryTimeout_, waitEnded.get_token());
        timedOut = true;
    } catch (const platform::CancellationError&) {
    }
    if (timedOut) {
        lookup.cancel();
        lookup.join();
        throw EnrichmentTimeoutError();
    }
    lookup.join();
    std::lock_guard lock(outcome->mutex);
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    return *outcome->result;
}

void EnrichmentService::report(const std::exception& error, const plintha::ErrorMetadata& metadata) const {
    if (errorHandler_) errorHandler_->handle(error, metadata);
}

std::shared_ptr<EnrichmentService> EnrichmentService::live() {
    auto deezer = std::make_shared<DeezerAPI>();
    return std::make_shared<EnrichmentService>(
        [deezer](const std::string& isrc, const std::optional<platform::UUID>& trackID,
                 std::stop_token stop) { return deezer->lookupTrack(isrc, trackID, std::move(stop)); },
        3, std::chrono::seconds(20));
}

EnrichmentTrigger EnrichmentService::trigger(std::weak_ptr<EnrichmentService> service) {
    return {.enrichImmediately =
                [service](const platform::UUID& trackID, ChannelType channel) {
                    if (const auto running = service.lock())
                        running->startImmediateEnrichment(trackID, channel);
                },
            .enrichImmediatelyAndWait =
                [service](const platform::UUID& trackID, ChannelType channel, std::stop_token stop) {
                    if (const auto running = service.lock())
                        running->enrichImmediately(trackID, channel, std::move(stop));
                }};
}

} // namespace orvell
