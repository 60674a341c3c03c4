#pragma once

#include <functional>
#include <stop_token>
#include <string>

namespace orvell {

// How the channel, the workflow triggers and the notification clicks run a Shortcuts workflow.
struct ShortcutsRunnerClient {
    // As ShortcutsRunner::run: blocks until the workflow has finished, throws ShortcutsError.
    std::function<void(const std::string& workflowName, const std::string& jsonInput, std::stop_token stop)>
        run;
};

// Live: ShortcutsRunner::run. Test: run reports "ShortcutsRunnerClient.run" and throws.
struct ShortcutsRunnerClientKey {
    using Value = ShortcutsRunnerClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
