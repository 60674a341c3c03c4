/*
 * Turns a failure case and its payload into the texts and decisions the rest of the application
 * needs. The constructor builds the localised what() text once, while the case and payload are
 * kept for later questions. publishFailure() builds on missingWorkflowName(), so a missing
 * workflow is the one case with a classification and notice of its own.
 */
#include "core/channels/shortcuts/ShortcutsError.h"

#include "platform/l10n/Localized.h"

#include <utility>

namespace orvell {

namespace {

// A free function, because its result initialises the base class, before case_ and payload_ exist.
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
    // Leaves the switch for the shared return below, so the function returns a text on every path
    // without a default label.
    case ShortcutsError::Case::executionFailed:
        break;
    }
    return platform::localized("channel.shortcuts.workflow.executionFailed", "Workflow execution failed: {}",
                               "Error when a Shortcuts workflow could not run or failed; the argument "
                               "says why",
                               payload);
}

} // namespace

// The base is initialised first, so description() reads the payload before it is moved into
// payload_.
ShortcutsError::ShortcutsError(Case errorCase, std::string payload)
    : std::runtime_error(description(errorCase, payload)), case_(errorCase), payload_(std::move(payload)) {}

// These keys repeat the ones in description() and must be changed along with them.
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

// Static, so the notice can be made from a name alone, without an error at hand.
PublishFailureNotice ShortcutsError::workflowNotFoundNotice(const std::string& name) {
    return {
        .title = platform::localized("channel.shortcuts.workflowNotFound.notification.title",
                                     "Shortcuts Workflow Not Found",
                                     "Title of the notification about a missing Shortcuts workflow"),
        .body = platform::localized(
            "channel.shortcuts.workflowNotFound.notification.body",
            "The workflow '{}' could not be found. Check your Shortcuts channel settings.",
            "Body of the notification about a missing Shortcuts workflow; the argument is its name", name),
    };
}

PublishFailure ShortcutsError::publishFailure() const {
    const auto missing = missingWorkflowName();
    // The default value stands for an ordinary failure, which leaves the entry to be retried.
    if (!missing) return {};
    return {
        .kind = PublishFailureKind::permanent,
        .logLine = "Shortcuts workflow '" + *missing + "' not found",
        .notice = workflowNotFoundNotice(*missing),
        .entryMessage =
            platform::localized("channel.shortcuts.workflowNotFound.error", "Workflow '{}' not found",
                                "Outbox error of a listen whose Shortcuts workflow is missing; the "
                                "argument is its name",
                                *missing),
    };
}

} // namespace orvell
