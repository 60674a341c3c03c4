/*
 * Loads the names of the user's workflows through a replaceable client. A load request marks the
 * state as loading and starts an effect that calls the blocking fetch and sends either the names
 * or an error message; both answers end the loading state.
 */
#include "core/features/settings/WorkflowListFeature.h"

#include "core/channels/shortcuts/ShortcutsListFetcher.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"

#include <exception>
#include <type_traits>

namespace orvell {

WorkflowListClient WorkflowListClientKey::liveValue() {
    return {.fetchWorkflowNames = [] { return ShortcutsListFetcher::fetchWorkflowNames(); }};
}

WorkflowListClient WorkflowListClientKey::testValue() {
    return {.fetchWorkflowNames =
                platform::unimplemented<std::vector<std::string>()>("WorkflowListClient.fetchWorkflowNames")};
}

WorkflowListFeature::WorkflowListFeature() : client(platform::dependency<WorkflowListClientKey>()) {}

platform::Effect<WorkflowListFeature::Action> WorkflowListFeature::reduce(State& state,
                                                                          const Action& action) {
    using E = platform::Effect<Action>;
    return std::visit(
        [&](const auto& step) -> E {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, LoadRequested>) {
                state.isLoadingWorkflows = true;
                // The old error goes at once, while the old names stay available during the load.
                state.workflowLoadError.reset();
                // Copying the fetch function alone keeps the effect independent of this feature
                // object's lifetime.
                return E::run(
                           [fetch = client.fetchWorkflowNames](platform::Send<Action> send, std::stop_token) {
                               try {
                                   send(Loaded{fetch()});
                               } catch (const std::exception& error) {
                                   // The exception's text ends up in workflowLoadError unchanged.
                                   send(LoadFailed{error.what()});
                               }
                           })
                    .cancellable("workflowList", true);
            } else if constexpr (std::is_same_v<Step, Loaded>) {
                state.availableWorkflows = step.names;
                state.isLoadingWorkflows = false;
                return E::none();
            } else {
                // availableWorkflows is left untouched, so a failed reload after A and B still
                // offers A and B.
                state.workflowLoadError = step.message;
                state.isLoadingWorkflows = false;
                return E::none();
            }
        },
        action);
}

} // namespace orvell
