/*
 * Runs the Shazam import sheet as a state machine whose phase variant moves from configuration to
 * progress to result, and back to progress on a retry. The reducer ignores actions that do not fit
 * the current phase, so late ticks or repeated taps do no harm. The import itself runs in an
 * effect that reports back through ticks and one completion action. Closing and cancelling share
 * one path, which cancels that effect by its id and asks the presenter to end the sheet.
 */
#include "core/features/history/ShazamImportFeature.h"

#include "core/features/history/Overloaded.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/store/EffectID.h"

#include <exception>
#include <utility>

namespace orvell {

namespace {

using Feature = ShazamImportFeature;

// Ties the two ends together: startImport registers its effect under this id and close cancels by
// it.
const platform::EffectID importTask{"ShazamImportFeature.importTask"};

} // namespace

Feature::State Feature::State::fromSettings(const platform::UserDefaults& settings) {
    return {ConfigState{.scrobbleImported = settings.boolValue(scrobbleImportedKey).value_or(false),
                        .mirrorNew = settings.boolValue(mirrorNewKey).value_or(false)}};
}

platform::Effect<Feature::Action> Feature::reduce(State& state, const Action& action) {
    // At most one of these pointers is non-null, and it points into the phase. Assigning another
    // alternative to the phase ends the object it points to, so it must not be used after that.
    auto* config = std::get_if<ConfigState>(&state.phase);
    auto* progress = std::get_if<ProgressState>(&state.phase);
    auto* result = std::get_if<ResultState>(&state.phase);
    return std::visit(Overloaded{
                          [&](const ScrobbleToggleChanged& changed) -> platform::Effect<Action> {
                              // Changes the sheet's state alone; the settings are first written in
                              // startImport.
                              if (config != nullptr) config->scrobbleImported = changed.isOn;
                              return {};
                          },
                          [&](const MirrorToggleChanged& changed) -> platform::Effect<Action> {
                              if (config != nullptr) config->mirrorNew = changed.isOn;
                              return {};
                          },
                          [&](const StartTapped&) -> platform::Effect<Action> {
                              if (config == nullptr) return {};
                              // The argument refers into the very phase that startImport replaces.
                              return startImport(state, *config);
                          },
                          [&](const RetryTapped&) -> platform::Effect<Action> {
                              if (result == nullptr) return {};
                              // Retries with the configuration kept from the failed or finished
                              // run, not with what the settings hold now.
                              return startImport(state, result->configCopy);
                          },
                          [&](const ProgressTick& tick) -> platform::Effect<Action> {
                              if (progress != nullptr) {
                                  progress->processed = tick.processed;
                                  progress->total = tick.total;
                              }
                              return {};
                          },
                          [&](const ImportCompleted& completed) -> platform::Effect<Action> {
                              // The new result, including its copy of the configuration, is fully
                              // built before the assignment destroys the progress state that
                              // `progress` points to.
                              if (progress != nullptr)
                                  state.phase = ResultState{.outcome = completed.outcome,
                                                            .configCopy = progress->configCopy};
                              return {};
                          },
                          [&](const CancelTapped&) { return close(); },
                          [&](const CloseTapped&) { return close(); },
                          [&](const Dismissed&) -> platform::Effect<Action> { return {}; },
                      },
                      action);
}

platform::Effect<Feature::Action> Feature::startImport(State& state, const ConfigState& config) {
    // Written before the import reads anything: the importer asks once, before its first entry,
    // where imported listens go, and the mirror follows its setting.
    settings->set(scrobbleImportedKey, config.scrobbleImported);
    settings->set(mirrorNewKey, config.mirrorNew);
    // `config` may live inside the phase being replaced. The temporary copies it before the
    // assignment, so this has to stay the last use of `config` here.
    state.phase = ProgressState{.configCopy = config};
    // The client is copied into the lambda, so the running import does not reach back into the
    // feature object.
    return platform::Effect<Action>::run([importer = importer](auto send, std::stop_token stop) {
               try {
                   const auto summary = importer.runImport(
                       [&](int processed, int total) {
                           send(ProgressTick{processed, total});
                       },
                       stop);
                   // The summary becomes the first alternative of the outcome, a failure the
                   // second, and both arrive through the same action.
                   send(ImportCompleted{summary});
               } catch (const platform::CancellationError&) {
                   // The sheet is closing; nothing is shown.
               } catch (const std::exception& error) {
                   // The exception's text becomes the message on the sheet. An import that fails
                   // after a stop was requested stays silent, like one that reports cancellation.
                   if (!stop.stop_requested()) send(ImportCompleted{Failure{error.what()}});
               }
           })
        .cancellable(importTask, true);
}

// Reads no state, so it behaves the same in each phase: from the switches there is just no import
// to cancel. The phase is left as it is, since the presenter removes the sheet on Dismissed.
platform::Effect<Feature::Action> Feature::close() const {
    return platform::Effect<Action>::merge(platform::Effect<Action>::cancel(importTask),
                                           platform::Effect<Action>::send(Dismissed{}));
}

} // namespace orvell
