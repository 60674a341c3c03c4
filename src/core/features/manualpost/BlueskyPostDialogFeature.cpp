/*
 * Runs the dialog that sends one hand-written Bluesky post. Opening it fills the text from the
 * registry. A tap on Post that passes the draft's check sends the rendered text in an effect,
 * which answers with PostSucceeded or PostFailed. Success starts a second effect that stores the
 * template and the publication, and its Finished action closes the dialog. Effects work on
 * captured copies and reach the state again only through the actions they send.
 */
#include "core/features/manualpost/BlueskyPostDialogFeature.h"

#include "core/channels/bluesky/BlueskyChannel.h"
#include "core/channels/bluesky/BlueskyError.h"
#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/bluesky/BlueskyPostLimits.h"
#include "core/channels/posting/TemplatePlaceholders.h"
#include "core/features/manualpost/ManualPostSubmission.h"
#include "platform/l10n/Localized.h"

#include <exception>
#include <type_traits>

namespace orvell {

using Feature = BlueskyPostDialogFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

// The pointer form of dynamic_cast gives null for other exception types, so those fall through to
// their own what(), as do Bluesky errors such as rateLimited. Only the two cases that reconnecting
// can cure share the localized text.
std::string failureText(const std::exception& error) {
    const auto* bluesky = dynamic_cast<const BlueskyError*>(&error);
    if (bluesky != nullptr && (bluesky->errorCase() == BlueskyError::Case::notAuthenticated ||
                               bluesky->errorCase() == BlueskyError::Case::tokenExpired)) {
        return platform::localized(
            "channel.bluesky.post.sessionExpired",
            "Session expired. Please reconnect in Bluesky channel settings.",
            "Shown in the manual Bluesky post dialog when the account is signed out or its "
            "session expired. Bluesky is a protected service name and must remain verbatim.");
    }
    return error.what();
}

// The instance is read afresh and only the template key is changed, so that nothing the Channels
// window saved meanwhile is written back with old values. A failure is dropped: the post stands.
void saveTemplate(const ChannelRegistry& registry, const std::string& postTemplate) {
    try {
        // Each instance is a copy, so the change takes effect only through updateInstance. Only
        // the first Bluesky instance is updated; with none, nothing is written.
        for (auto instance : registry.allChannelInstances()) {
            if (instance.channelType != BlueskyChannel::type) continue;
            instance.config[std::string(Feature::templateKey)] = postTemplate;
            registry.updateInstance(instance);
            return;
        }
    } catch (const std::exception&) {
    }
}

} // namespace

std::vector<TemplateEditorPlaceholder> Feature::State::placeholders() const {
    return templatePlaceholders(track);
}

std::string Feature::State::rendered() const {
    return ManualPostDraft::rendered(*this);
}

std::size_t Feature::State::characterCount() const {
    // Counts the text after placeholders are filled in: "{{title}}" counts as 8 for the title
    // "Teardrop", not as the 9 characters typed.
    return graphemeCount(rendered());
}

bool Feature::State::canPost() const {
    return ManualPostDraft::canPost(*this,
                                    [](const std::string& text) { return isWithinBlueskyPostLimits(text); });
}

Effect Feature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                // The default goes in first and stands when there is no Bluesky instance or no
                // stored key. The lookup tests for the key's presence, so a stored empty template
                // still replaces it.
                state.postText = std::string(defaultPostTemplate);
                const auto channels = registry.instancesOfType(BlueskyChannel::type);
                if (!channels.empty()) {
                    const auto& config = channels.front()->config();
                    if (const auto stored = config.find(std::string(templateKey)); stored != config.end())
                        state.postText = stored->second;
                }
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, PostTapped>) {
                // startPosting checks canPost itself, which is false while isPosting is set, so a
                // second tap during a send starts no second post.
                if (!ManualPostDraft::startPosting(state)) return Effect::none();
                // The text is rendered before the effect runs, so edits made during the send don't
                // change what goes out.
                return Effect::run([text = state.rendered()](Send send, std::stop_token stop) {
                    try {
                        send(PostSucceeded{ManualPostSubmission::postToBluesky(text, stop)});
                    } catch (const std::exception& error) {
                        // Among the actions only PostFailed clears isPosting. An exception that
                        // didn't become this action would leave the draft unable to be sent again.
                        send(PostFailed{failureText(error)});
                    }
                });
            } else if constexpr (std::is_same_v<Step, PostSucceeded>) {
                // The text as it is now: an edit made while the post was on its way is kept.
                return Effect::run([registry = registry, publications = publications,
                                    postTemplate = state.postText, listenID = state.track.listen.id,
                                    uri = step.uri](Send send, std::stop_token) {
                    // Drops its own exceptions, so a template that can't be saved doesn't keep the
                    // publication from being stored.
                    saveTemplate(registry, postTemplate);
                    try {
                        publications.store(listenID,
                                           ChannelInstanceID{std::string(rawValue(BlueskyChannel::type))},
                                           uri, std::nullopt);
                    } catch (const std::exception&) {
                    }
                    // Sent even when both writes failed. isPosting is still true here, so nothing
                    // can be posted again between the success and the closing.
                    send(Finished{});
                });
            } else if constexpr (std::is_same_v<Step, Finished>) {
                state.isClosed = true;
                return Effect::none();
            } else {
                // Takes the edit, cancel and failure actions. Its static_assert stops the build if
                // an action is added to the variant without a branch of its own here.
                ManualPostDraft::reduceCommonStep(state, step);
                return Effect::none();
            }
        },
        action);
}

std::string Feature::windowTitle() {
    const auto handle = platform::dependency<BlueskyKeychainClientKey>().handle();
    if (!handle) {
        return platform::localized(
            "channel.bluesky.postDialog.windowTitle.default", "Post to Bluesky",
            "Fallback title of the manual Bluesky post dialog when no account handle is "
            "stored. Bluesky is a protected service name and must remain verbatim.");
    }
    // A handle stored as "@@alice.bsky.social" gives "Post to @alice.bsky.social".
    return platform::localized(
        "channel.bluesky.postDialog.windowTitle", "Post to {}",
        "Title of the manual Bluesky post dialog. Normalize the stored account handle to "
        "exactly one leading `@`; the handle itself must remain verbatim. Bluesky is a "
        "protected service name and must remain verbatim.",
        blueskyDisplayHandle(*handle));
}

} // namespace orvell
