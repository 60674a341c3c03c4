#pragma once

#include "core/channels/framework/PublishFailure.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// A failure of the Shortcuts tool: listing the workflows, or running one. what() is the localised
// description with the payload put in verbatim.
class ShortcutsError final : public std::runtime_error, public ClassifiedError {
public:
    enum class Case {
        // Payload: the tool's explanation.
        listFailed,
        // Payload: the workflow name as it was passed.
        workflowNotFound,
        // Payload: what went wrong.
        executionFailed,
    };

    ShortcutsError(Case errorCase, std::string payload);

    Case errorCase() const { return case_; }
    const std::string& payload() const { return payload_; }
    std::string_view localizationKey() const;

    // The name of the missing workflow; nothing for every other case.
    std::optional<std::string> missingWorkflowName() const;
    // A workflow that no longer exists fails the entry at once, since retrying cannot help, and
    // the user is told; every other failure is retried.
    PublishFailure publishFailure() const override;
    // What the user is told when the workflow `name` does not exist.
    static PublishFailureNotice workflowNotFoundNotice(const std::string& name);

    friend bool operator==(const ShortcutsError& a, const ShortcutsError& b) {
        return a.case_ == b.case_ && a.payload_ == b.payload_;
    }

private:
    Case case_;
    std::string payload_;
};

} // namespace orvell
