/*
 * Checks both outcomes of a load with a TestStore and a fetch function supplied by the test: names
 * fill the list, an exception becomes a message.
 */
#include "core/features/settings/WorkflowListFeature.h"

#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = WorkflowListFeature;

Feature featureAnswering(std::function<std::vector<std::string>()> fetch) {
    // The constructor first takes the client from the dependency values; its function is then
    // replaced, so a load calls the closure given here.
    Feature feature;
    feature.client.fetchWorkflowNames = std::move(fetch);
    return feature;
}

TEST(WorkflowListFeatureTest, LoadShowsProgressThenNames) {
    // Starting with an old error shows that the request itself clears it, before the names arrive.
    platform::TestStore<Feature> store(Feature::State{.workflowLoadError = "old"}, featureAnswering([] {
                                           return std::vector<std::string>{"A", "B"};
                                       }));
    store.send(Feature::LoadRequested{}, [](auto& state) {
        state.isLoadingWorkflows = true;
        state.workflowLoadError.reset();
    });
    store.receive(Feature::Loaded{{"A", "B"}}, [](auto& state) {
        state.availableWorkflows = {"A", "B"};
        state.isLoadingWorkflows = false;
    });
}

TEST(WorkflowListFeatureTest, FailureShowsMessageAndKeepsLastNames) {
    platform::TestStore<Feature> store(Feature::State{.availableWorkflows = {"Kept"}},
                                       featureAnswering([]() -> std::vector<std::string> {
                                           throw std::runtime_error("Failed to list workflows: boom");
                                       }));
    store.send(Feature::LoadRequested{}, [](auto& state) { state.isLoadingWorkflows = true; });
    // The expected change leaves availableWorkflows out, so the list must still hold Kept after
    // the failure.
    store.receive(Feature::LoadFailed{"Failed to list workflows: boom"}, [](auto& state) {
        state.workflowLoadError = "Failed to list workflows: boom";
        state.isLoadingWorkflows = false;
    });
}

} // namespace
} // namespace orvell
