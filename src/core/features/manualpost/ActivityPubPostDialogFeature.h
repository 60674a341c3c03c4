#pragma once

#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/channels/posting/TemplateEditorPlaceholder.h"
#include "core/database/TrackWithContext.h"
#include "core/features/manualpost/ManualPostDraft.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The dialog in which the user writes a post about one track for the ActivityPub account: the
// template with placeholders, the post's visibility, sending. It starts from the template last
// sent ("activityPubManualTemplate") and the default visibility ("activityPubVisibility"), and
// stores the template, tokens and all, once a post went out. `isClosed` tells the dialog's own
// window to close: a late answer can close no other dialog.
struct ActivityPubPostDialogFeature {
    static constexpr std::size_t characterLimit = 500;
    static constexpr std::string_view templateSetting = "activityPubManualTemplate";
    static constexpr std::string_view visibilitySetting = "activityPubVisibility";

    struct State {
        TrackWithContext track{};
        std::string postText{};
        ActivityPubPostVisibility visibility = ActivityPubPostVisibility::publicVisibility;
        bool isPosting = false;
        // The last failure, shown under the form.
        std::optional<std::string> error{};
        bool isClosed = false;

        std::vector<TemplateEditorPlaceholder> placeholders() const;
        std::string rendered() const;
        // Counted as the server counts: a link as 23 characters.
        std::size_t characterCount() const;
        bool canPost() const;

        friend bool operator==(const State&, const State&) = default;
    };

    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    using PostTextChanged = ManualPostDraft::PostTextChanged;
    struct VisibilityChanged {
        ActivityPubPostVisibility visibility;
        friend bool operator==(const VisibilityChanged&, const VisibilityChanged&) = default;
    };
    using PostTapped = ManualPostDraft::PostTapped;
    using CancelTapped = ManualPostDraft::CancelTapped;
    struct PostSucceeded {
        friend bool operator==(const PostSucceeded&, const PostSucceeded&) = default;
    };
    using PostFailed = ManualPostDraft::PostFailed;
    using Action = std::variant<OnAppear, PostTextChanged, VisibilityChanged, PostTapped, CancelTapped,
                                PostSucceeded, PostFailed>;

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);

    // "Post to " and the server's host, or "Post to Mastodon" without a stored server.
    static std::string windowTitle();
};

} // namespace orvell
