#pragma once

#include "core/channels/posting/TemplateEditorPlaceholder.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/database/TrackWithContext.h"
#include "core/features/manualpost/ManualPostDraft.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvell {

// The dialog in which the user writes a post about one listen for the Bluesky account. It starts
// from the template last sent, kept in the Bluesky instance's configuration under
// "manualTemplate"; after a post went out it stores that template (read afresh from the instance
// and written back with only that key changed) and the listen's publication, and closes.
// `isClosed` tells the dialog's own window to close: a late answer can close no other dialog.
struct BlueskyPostDialogFeature {
    static constexpr std::size_t characterLimit = 300;
    static constexpr std::string_view templateKey = "manualTemplate";

    struct State {
        TrackWithContext track{};
        std::string postText{};
        bool isPosting = false;
        std::optional<std::string> error{};
        bool isClosed = false;

        std::vector<TemplateEditorPlaceholder> placeholders() const;
        std::string rendered() const;
        // Grapheme clusters of the rendered post.
        std::size_t characterCount() const;
        bool canPost() const;

        friend bool operator==(const State&, const State&) = default;
    };

    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    using PostTextChanged = ManualPostDraft::PostTextChanged;
    using PostTapped = ManualPostDraft::PostTapped;
    using CancelTapped = ManualPostDraft::CancelTapped;
    // The post went out as `uri`.
    struct PostSucceeded {
        std::string uri;
        friend bool operator==(const PostSucceeded&, const PostSucceeded&) = default;
    };
    // The template and the publication are stored (or failed silently): the dialog can close.
    struct Finished {
        friend bool operator==(const Finished&, const Finished&) = default;
    };
    using PostFailed = ManualPostDraft::PostFailed;
    using Action = std::variant<OnAppear, PostTextChanged, PostTapped, CancelTapped, PostSucceeded, Finished,
                                PostFailed>;

    ChannelRegistry registry = platform::dependency<ChannelRegistryKey>();
    ChannelPublicationPersistence publications = platform::dependency<ChannelPublicationPersistenceKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);

    // "Post to @handle", or "Post to Bluesky" without a stored handle.
    static std::string windowTitle();
};

} // namespace orvell
