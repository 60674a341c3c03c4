/*
 * Binds the client to its live and test values: a live run is forwarded unchanged to
 * ShortcutsRunner::run, while the test value has to be replaced by a test that wants to run
 * workflows.
 */
#include "core/channels/shortcuts/ShortcutsRunnerClient.h"

#include "core/channels/shortcuts/ShortcutsRunner.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

ShortcutsRunnerClient ShortcutsRunnerClientKey::liveValue() {
    return {.run = [](const std::string& workflowName, const std::string& jsonInput, std::stop_token stop) {
        ShortcutsRunner::run(workflowName, jsonInput, std::move(stop));
    }};
}

ShortcutsRunnerClient ShortcutsRunnerClientKey::testValue() {
    return {.run = platform::unimplemented<void(const std::string&, const std::string&, std::stop_token)>(
                "ShortcutsRunnerClient.run")};
}

} // namespace orvell
