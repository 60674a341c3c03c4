#include "core/channels/shortcuts/ShortcutsError.h"

#include "platform/l10n/Localized.h"

#include <utility>

namespace orvell {

namespace {

std::string description(ShortcutsError::Case errorCase, const std::string& payload) {
    switch (errorCase) {
    case ShortcutsError::Case::listFailed:
        return platform::localized("channel.shortcuts.list.failed", "Failed to list workflows: {}",
                                   "Error when the Shortcuts workflows cannot be listed; the argument is "
                                   "the tool's explanation",
                                   payload);
    case ShortcutsError::Case::workflowNotFound:
        return platform::localized("channel.shortcuts.workflow.notFound", "Workflow '{}' not found",
                                   "Error when a Shortcuts workflow does not exist; the argument is its name",
                                   payload);
    case ShortcutsError::Case::executionFailed:
        break;
    }
    return platform::localized("channel.shortcuts.workflow.executionFailed", "Workflow execution failed: {}",
                               "Error when a Shortcuts workflow could not run or failed; the argument "
                               "says why",
                               payload);
}

} // namespace

ShortcutsError::ShortcutsError(Case errorCase, std::string payload)
    : std::runtime_error(description(errorCase, payload)), case_(errorCase), payload_(std::move(payload)) {}

std::string_view ShortcutsError::localizationKey() const {
    switch (case_) {
    case Case::listFailed:
        return "channel.shortcuts.list.failed";
    case Case::workflowNotFound:
        return "channel.shortcuts.workflow.notFound";
    case Case::executionFailed:
        break;
    }
    return "channel.shortcuts.workflow.executionFailed";
}

std::optional<std::string> ShortcutsError::missingWorkflowName() const {
    if (case_ == Case::workflowNotFound) return payload_;
    return std::nullopt;
}

} // namespace orvell
