#pragma once

#include "core/recognition/shazamlibrary/ShazamImportClient.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace orvell {

// The sheet that copies the whole Shazam library into the history: the user sets the two import
// settings, the import runs with a counter, and the sheet ends with a summary or an error and a
// retry. The settings are written when an import starts (or is retried), never while toggling.
//
// The presenter (the History window) builds the state from the settings and empties its slot when
// the feature sends Dismissed; the running import has been cancelled by then.
struct ShazamImportFeature {
    static constexpr std::string_view scrobbleImportedKey = "scrobbleImportedTracks";
    static constexpr std::string_view mirrorNewKey = "mirrorNewShazamEntries";

    struct ConfigState {
        bool scrobbleImported = false;
        bool mirrorNew = false;
        friend bool operator==(const ConfigState&, const ConfigState&) = default;
    };
    struct ProgressState {
        int processed = 0;
        // 0 until the importer first reports.
        int total = 0;
        ConfigState configCopy;
        friend bool operator==(const ProgressState&, const ProgressState&) = default;
    };
    struct Failure {
        // Shown as it is.
        std::string message;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using Outcome = std::variant<ShazamImportClient::ImportSummary, Failure>;
    struct ResultState {
        Outcome outcome;
        // A retry starts with it.
        ConfigState configCopy;
        friend bool operator==(const ResultState&, const ResultState&) = default;
    };
    using Phase = std::variant<ConfigState, ProgressState, ResultState>;

    struct State {
        Phase phase;

        // The configuration phase with both switches as the settings hold them (off when unset).
        static State fromSettings(const platform::UserDefaults& settings);

        friend bool operator==(const State&, const State&) = default;
    };

    struct ScrobbleToggleChanged {
        bool isOn = false;
        friend bool operator==(const ScrobbleToggleChanged&, const ScrobbleToggleChanged&) = default;
    };
    struct MirrorToggleChanged {
        bool isOn = false;
        friend bool operator==(const MirrorToggleChanged&, const MirrorToggleChanged&) = default;
    };
    struct ProgressTick {
        int processed = 0;
        int total = 0;
        friend bool operator==(const ProgressTick&, const ProgressTick&) = default;
    };
    struct ImportCompleted {
        Outcome outcome;
        friend bool operator==(const ImportCompleted&, const ImportCompleted&) = default;
    };
    struct StartTapped {
        friend bool operator==(const StartTapped&, const StartTapped&) = default;
    };
    struct CancelTapped {
        friend bool operator==(const CancelTapped&, const CancelTapped&) = default;
    };
    struct RetryTapped {
        friend bool operator==(const RetryTapped&, const RetryTapped&) = default;
    };
    struct CloseTapped {
        friend bool operator==(const CloseTapped&, const CloseTapped&) = default;
    };
    // The request to the presenter to end the sheet.
    struct Dismissed {
        friend bool operator==(const Dismissed&, const Dismissed&) = default;
    };
    using Action = std::variant<ScrobbleToggleChanged, MirrorToggleChanged, ProgressTick, ImportCompleted,
                                StartTapped, CancelTapped, RetryTapped, CloseTapped, Dismissed>;

    ShazamImportClient importer = platform::dependency<ShazamImportClientKey>();
    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);

private:
    platform::Effect<Action> startImport(State& state, const ConfigState& config);
    platform::Effect<Action> close() const;
};

} // namespace orvell
