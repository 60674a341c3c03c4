#pragma once

#include "core/updates/ChangelogDocument.h"
#include "core/updates/UpdateModel.h"

#include <functional>
#include <string>
#include <variant>

namespace orvell {

// What the update controller knows, for views to draw from.
struct TollvaneState {
    UpdateAvailability updates{};
    ChangelogStatus changelog{};

    // Updates unknown, release notes unavailable.
    static TollvaneState initial() { return {}; }

    friend bool operator==(const TollvaneState&, const TollvaneState&) = default;
};

// The controller's one-off events for the application.
struct TollvaneEvent {
    struct ScheduledUpdateFound {
        UpdateRelease release{};
        friend bool operator==(const ScheduledUpdateFound&, const ScheduledUpdateFound&) = default;
    };
    struct UpdateAttentionReceived {
        UpdateRelease::ID id{};
        friend bool operator==(const UpdateAttentionReceived&, const UpdateAttentionReceived&) = default;
    };
    // Release notes to present now.
    struct ChangelogBecameAvailable {
        ChangelogSummary summary{};
        friend bool operator==(const ChangelogBecameAvailable&, const ChangelogBecameAvailable&) = default;
    };
    struct UpdateSessionFinished {
        friend bool operator==(const UpdateSessionFinished&, const UpdateSessionFinished&) = default;
    };

    std::variant<ScheduledUpdateFound, UpdateAttentionReceived, ChangelogBecameAvailable,
                 UpdateSessionFinished>
        value{UpdateSessionFinished{}};

    friend bool operator==(const TollvaneEvent&, const TollvaneEvent&) = default;
};

struct AccessDiagnosticEvent {
    enum class Kind { operation, failure };
    Kind kind{};
    // The operation's name, or the category of what failed.
    std::string text{};

    static AccessDiagnosticEvent operation(std::string name) { return {Kind::operation, std::move(name)}; }
    static AccessDiagnosticEvent failure(std::string category) {
        return {Kind::failure, std::move(category)};
    }

    friend bool operator==(const AccessDiagnosticEvent&, const AccessDiagnosticEvent&) = default;
};

// The controller's diagnostics sink; `record` may be called from any thread.
struct AccessDiagnostics {
    std::function<void(const AccessDiagnosticEvent&)> record = [](const AccessDiagnosticEvent&) {};
    static AccessDiagnostics none() { return {}; }
};

} // namespace orvell
