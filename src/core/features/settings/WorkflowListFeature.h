#pragma once

#include "platform/store/Effect.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The user's Shortcuts workflows, as the General section offers them for a notification click.
struct WorkflowListClient {
    // The names sorted; throws with a message for the user when the list cannot be had. Blocks.
    std::function<std::vector<std::string>()> fetchWorkflowNames;
};

// Live: the Shortcuts tool's listing. Test: reports "WorkflowListClient.fetchWorkflowNames" and throws.
struct WorkflowListClientKey {
    using Value = WorkflowListClient;
    static Value liveValue();
    static Value testValue();
};

// Loads the workflow list each time the General section comes on screen and on Retry. A failed
// load keeps the names of the last good one.
struct WorkflowListFeature {
    struct State {
        std::vector<std::string> availableWorkflows{};
        bool isLoadingWorkflows = false;
        std::optional<std::string> workflowLoadError{};
        friend bool operator==(const State&, const State&) = default;
    };

    // The section came on screen, or the user pressed Retry.
    struct LoadRequested {
        friend bool operator==(const LoadRequested&, const LoadRequested&) = default;
    };
    struct Loaded {
        std::vector<std::string> names;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    struct LoadFailed {
        std::string message;
        friend bool operator==(const LoadFailed&, const LoadFailed&) = default;
    };
    using Action = std::variant<LoadRequested, Loaded, LoadFailed>;

    WorkflowListClient client;

    WorkflowListFeature();

    platform::Effect<Action> reduce(State& state, const Action& action);
};

} // namespace orvell
