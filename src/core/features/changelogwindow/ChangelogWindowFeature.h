#pragma once

#include "core/features/changelogwindow/ChangelogWindowPresentation.h"
#include "platform/store/Effect.h"

#include <functional>
#include <stop_token>
#include <string>
#include <variant>

namespace orvell {

// The release-notes window: "Mark as read" runs as an effect, a press while one runs does nothing,
// a success dismisses the window and a failure keeps it open with the failure line until the next
// press. Showing the window again starts it without an old failure.
struct ChangelogWindowFeature {
    // Stores the read state; throws when it could not be stored. Runs off the main queue and
    // honours `stop` in every wait.
    using MarkAsRead = std::function<void(std::stop_token stop)>;

    struct State {
        ChangelogWindowPresentation presentation{};
        // On screen; the window closes when this turns false.
        bool isPresented = false;
        friend bool operator==(const State&, const State&) = default;
    };

    struct Shown {
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    struct MarkAsReadTapped {
        friend bool operator==(const MarkAsReadTapped&, const MarkAsReadTapped&) = default;
    };
    // Sent only by the mark-as-read effect.
    struct MarkAsReadFinished {
        bool succeeded;
        friend bool operator==(const MarkAsReadFinished&, const MarkAsReadFinished&) = default;
    };
    // However the window closed: its close button, Escape or the dismissal after a mark.
    struct Closed {
        friend bool operator==(const Closed&, const Closed&) = default;
    };

    using Action = std::variant<Shown, MarkAsReadTapped, MarkAsReadFinished, Closed>;

    MarkAsRead markAsRead;

    platform::Effect<Action> reduce(State& state, const Action& action);

    // `operation` run as a job of the main queue, for an operation on state that lives there; the
    // effect waits for the job and gives up when stopped (the job may still run later).
    static MarkAsRead onMainQueue(std::function<void()> operation);
};

std::string describe(const ChangelogWindowFeature::State& state);

} // namespace orvell
