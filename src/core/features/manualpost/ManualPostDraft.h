#pragma once

#include "core/channels/posting/TemplateEditor.h"
#include "core/channels/posting/TemplatePlaceholders.h"
#include "plintha/strings/StringExtensions.h"

#include <string>
#include <type_traits>

namespace orvell {

// What the post dialogs of every account do alike with the draft in their state (`track`,
// `postText`, `isPosting`, `error`, `isClosed`): the actions that edit, cancel or fail it, and
// when it can go.
struct ManualPostDraft {
    struct PostTextChanged {
        std::string text;
        friend bool operator==(const PostTextChanged&, const PostTextChanged&) = default;
    };
    struct PostTapped {
        friend bool operator==(const PostTapped&, const PostTapped&) = default;
    };
    struct CancelTapped {
        friend bool operator==(const CancelTapped&, const CancelTapped&) = default;
    };
    struct PostFailed {
        std::string message;
        friend bool operator==(const PostFailed&, const PostFailed&) = default;
    };

    template <class State>
    static std::string rendered(const State& state) {
        return TemplateEditor::render(state.postText, templatePlaceholders(state.track));
    }

    // Nothing is on its way, every placeholder is known, and the rendered post is not blank (the
    // renderer keeps line feeds at the ends) and `fits` the account's limits.
    template <class State, class Fits>
    static bool canPost(const State& state, Fits fits) {
        if (state.isPosting) return false;
        if (!TemplateEditor::unresolvedPlaceholderIDs(state.postText, templatePlaceholders(state.track))
                 .empty())
            return false;
        const auto text = rendered(state);
        return fits(text) && !plintha::isBlank(text);
    }

    // Marks the draft as on its way when it can go; false leaves the state as it was.
    template <class State>
    static bool startPosting(State& state) {
        if (!state.canPost()) return false;
        state.isPosting = true;
        state.error.reset();
        return true;
    }

    // Reduces an edit, a cancel or a failure.
    template <class State, class Step>
    static void reduceCommonStep(State& state, const Step& step) {
        if constexpr (std::is_same_v<Step, PostTextChanged>) {
            state.postText = step.text;
        } else if constexpr (std::is_same_v<Step, CancelTapped>) {
            state.isClosed = true;
        } else {
            static_assert(std::is_same_v<Step, PostFailed>);
            state.error = step.message;
            state.isPosting = false;
        }
    }
};

} // namespace orvell
