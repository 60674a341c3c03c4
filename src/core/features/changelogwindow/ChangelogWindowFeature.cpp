/*
 * Runs the state changes and the background save behind the release-notes window. reduce is the
 * one place that alters State: a press starts markAsRead in an effect, whose result comes back as
 * MarkAsReadFinished and ends the acknowledging phase. onMainQueue builds a markAsRead that posts
 * its work to the main queue and blocks the effect until the outcome arrives or a stop is
 * requested.
 */
#include "core/features/changelogwindow/ChangelogWindowFeature.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/MainQueue.h"

#include <fmt/core.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace orvell {

using Feature = ChangelogWindowFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

Effect Feature::reduce(State& state, const Action& action) {
    return std::visit(
        [&]<class Case>(const Case& value) -> Effect {
            auto& presentation = state.presentation;
            if constexpr (std::is_same_v<Case, Shown>) {
                state.isPresented = true;
                // A mark that outlived the earlier window keeps its flags, so its result still
                // finds isAcknowledging set.
                if (!presentation.isAcknowledging) presentation.acknowledgementFailed = false;
                return Effect::none();
            } else if constexpr (std::is_same_v<Case, MarkAsReadTapped>) {
                if (presentation.isAcknowledging) return Effect::none();
                presentation = {.isAcknowledging = true, .acknowledgementFailed = false};
                // The effect holds its own copy of the operation, so it does not reach back into
                // the feature.
                return Effect::run([operation = markAsRead](Send send, std::stop_token stop) {
                    bool succeeded = true;
                    try {
                        operation(stop);
                    } catch (const platform::CancellationError&) {
                        // Rethrown, so a cancelled run sends no MarkAsReadFinished and does not
                        // count as a failed save.
                        throw;
                    } catch (const std::exception&) {
                        succeeded = false;
                    }
                    send(MarkAsReadFinished{succeeded});
                });
            } else if constexpr (std::is_same_v<Case, MarkAsReadFinished>) {
                presentation = {.isAcknowledging = false, .acknowledgementFailed = !value.succeeded};
                if (value.succeeded) state.isPresented = false;
                return Effect::none();
            } else {
                state.isPresented = false;
                return Effect::none();
            }
        },
        action);
}

Feature::MarkAsRead Feature::onMainQueue(std::function<void()> operation) {
    return [operation = std::move(operation)](std::stop_token stop) {
        struct Outcome {
            std::mutex mutex;
            std::condition_variable_any finished;
            // Empty until the job has ended; then a null pointer means success and any other the
            // exception thrown.
            std::optional<std::exception_ptr> error;
        };
        // Shared with the job, which may finish after a stopped waiter has already returned.
        const auto outcome = std::make_shared<Outcome>();
        platform::MainQueue::shared().post([operation, outcome] {
            std::exception_ptr error;
            try {
                operation();
            } catch (...) {
                error = std::current_exception();
            }
            const std::scoped_lock lock(outcome->mutex);
            outcome->error = error;
            outcome->finished.notify_all();
        });
        std::unique_lock lock(outcome->mutex);
        // The wait yields the predicate's value, so an outcome that is already there counts even
        // when a stop was requested.
        if (!outcome->finished.wait(lock, stop, [&] { return outcome->error.has_value(); }))
            throw platform::CancellationError();
        if (*outcome->error) std::rethrow_exception(*outcome->error);
    };
}

std::string describe(const ChangelogWindowFeature::State& state) {
    return fmt::format("{{isAcknowledging: {}, acknowledgementFailed: {}, isPresented: {}}}",
                       state.presentation.isAcknowledging, state.presentation.acknowledgementFailed,
                       state.isPresented);
}

} // namespace orvell
