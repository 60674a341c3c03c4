/*
 * Drives the manual post dialog as a reducer: every action updates the state at once, and only a
 * tap on Post hands back work to run. That work publishes a snapshot of the post and answers with
 * PostSucceeded or PostFailed, which comes back through reduce. Draft rules and common steps are
 * left to ManualPostDraft, while the character limit, visibility and stored settings are handled
 * here.
 */
#include "core/features/manualpost/ActivityPubPostDialogFeature.h"

#include "core/channels/activitypub/ActivityPubCharacterCount.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/posting/TemplatePlaceholders.h"
#include "core/features/manualpost/ManualPostSubmission.h"
#include "platform/l10n/Localized.h"

#include <exception>
#include <type_traits>

namespace orvell {

using Feature = ActivityPubPostDialogFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

std::vector<TemplateEditorPlaceholder> Feature::State::placeholders() const {
    return templatePlaceholders(track);
}

std::string Feature::State::rendered() const {
    return ManualPostDraft::rendered(*this);
}

std::size_t Feature::State::characterCount() const {
    return activityPubCharacterCount(rendered());
}

bool Feature::State::canPost() const {
    // The limit applies to the counted length, not the raw one: 476 letters, a space and a link of
    // any length give 476 + 1 + 23 = 500 and pass; one more letter does not.
    return ManualPostDraft::canPost(
        *this, [](const std::string& text) { return activityPubCharacterCount(text) <= characterLimit; });
}

Effect Feature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                state.postText =
                    settings->stringValue(templateSetting).value_or(std::string(defaultPostTemplate));
                // A missing setting and an unknown stored value both end as public, so the dialog
                // opens with a valid choice.
                state.visibility = fromRawValue<ActivityPubPostVisibility>(
                                       settings->stringValue(visibilitySetting).value_or(""))
                                       .value_or(ActivityPubPostVisibility::publicVisibility);
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, VisibilityChanged>) {
                // Held in the state only; the stored default visibility is left as it was.
                state.visibility = step.visibility;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, PostTapped>) {
                if (!ManualPostDraft::startPosting(state)) return Effect::none();
                // Text and visibility are copied at the tap, because the work outlives this call
                // and the user may go on editing the state meanwhile.
                return Effect::run([text = state.rendered(),
                                    visibility = state.visibility](Send send, std::stop_token stop) {
                    try {
                        ManualPostSubmission::postToActivityPub(text, visibility, stop);
                    } catch (const std::exception& error) {
                        send(PostFailed{error.what()});
                        return;
                    }
                    // Kept outside the try, so that only a failure of the posting itself is
                    // reported as PostFailed.
                    send(PostSucceeded{});
                });
            } else if constexpr (std::is_same_v<Step, PostSucceeded>) {
                // The text as it is now: an edit made while the post was on its way is kept.
                settings->set(templateSetting, state.postText);
                // isPosting stays set, so a closing dialog cannot send the same post twice.
                state.isClosed = true;
                return Effect::none();
            } else {
                // PostTextChanged, CancelTapped and PostFailed arrive here, as would any new
                // action without a branch of its own.
                ManualPostDraft::reduceCommonStep(state, step);
                return Effect::none();
            }
        },
        action);
}

std::string Feature::windowTitle() {
    const auto host = platform::dependency<ActivityPubKeychainClientKey>().serverHost();
    return platform::localized("channel.activityPub.postDialog.windowTitle", "Post to {}",
                               "Title of the manual ActivityPub post dialog. The interpolated server name is "
                               "user configuration or a protected service name and must remain verbatim.",
                               host.value_or("Mastodon"));
}

} // namespace orvell
