#pragma once

#include "core/channels/framework/ChannelTrackAction.h"
#include "core/channels/registry/ChannelTrackActionProvider.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackWithContext.h"
#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/TrackActionID.h"
#include "platform/foundation/Date.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// One instance that the listen was published to.
struct PublicationRow {
    ChannelInstanceID instanceID{};
    std::string channelName{};
    platform::Date publishedAt{};

    friend bool operator==(const PublicationRow&, const PublicationRow&) = default;
};

// A channel's action shown as a button: its label once computed, "…" until then. Without
// sub-actions choosing it sends `action`; with them it is a submenu of them.
struct TrackActionButton {
    struct SubAction {
        std::string text{};
        std::optional<std::string> systemImage{};
        MenuBarFeature::PerformTrackSubAction action{};

        friend bool operator==(const SubAction&, const SubAction&) = default;
    };

    std::string id{};
    std::string text{};
    std::optional<std::string> systemImage{};
    MenuBarFeature::PerformTrackAction action{};
    std::vector<SubAction> subActions{};

    friend bool operator==(const TrackActionButton&, const TrackActionButton&) = default;
};

// A linked service's submenu: open the track there, copy its link, scrobble it by hand.
struct ServiceSubmenu {
    struct OpenItem {
        std::string text{};
        bool isEnabled = false;
        MenuBarFeature::OpenTrack action{};
    };
    struct CopyItem {
        std::string text{};
        bool isEnabled = false;
        MenuBarFeature::PerformTrackSubAction action{};
    };

    std::string channelName{};
    std::optional<OpenItem> open{};
    std::vector<CopyItem> copyItems{};
    // Shown after a separator.
    std::optional<TrackActionButton> scrobble{};
};

// The actions of one posting or workflow instance, under its name.
struct ActionSection {
    std::string channelName{};
    std::vector<TrackActionButton> actions{};
};

struct FindTrackItem {
    std::string text{};
    MenuBarFeature::FindTrack action{};
};

// What a recent listen's submenu is built from.
struct TrackMenuItemInput {
    TrackWithContext track{};
    // The provider's groups for the track, in its order.
    std::vector<ChannelTrackActionProvider::ChannelActions> channelGroups{};
    // The registry's instance rows, for the names of the instances published to.
    std::vector<ChannelInstance> channelInstances{};
    // The setting "lbCompatible1DisplayName".
    std::string lbCompatibleDisplayName{};
    // The labels computed for the action buttons so far.
    std::map<TrackActionID, std::string> actionLabels{};
    // For the times shown; empty means the system's.
    std::string timeZone{};

    // The listed listen `track` as the feature's state shows it.
    static TrackMenuItemInput from(const MenuBarFeature::State& state, const TrackWithContext& track);
};

// A recent listen's submenu: its title row, its items in order, their texts and the actions they
// send.
struct TrackMenuItemModel {
    // The title, with " ◷" while an outbox entry of the listen waits or is being published: a clock
    // face that the DejaVu fonts of every Debian desktop draw.
    std::string title{};
    // The artist, with " · " and the release year when there is one.
    std::string subtitle{};
    std::optional<std::string> artworkURL{};

    std::string likeText{};
    // "heart.fill" for a liked track, "heart" otherwise.
    std::string likeSymbol{};
    MenuBarFeature::Action likeAction{};
    std::string forgetText{};
    std::string forgetConfirmText{};
    MenuBarFeature::ForgetTrack forgetAction{};

    std::vector<ServiceSubmenu> serviceSubmenus{};
    std::vector<std::string> checkingRows{};
    std::vector<FindTrackItem> findTrackItems{};
    std::vector<ActionSection> actionSections{};

    std::string recognizedAt{};
    // Empty when the listen was published to none of the listed types.
    std::vector<std::string> scrobbledToRows{};
    std::string scrobbledToHeading{};
    std::optional<std::string> likedStatus{};

    static TrackMenuItemModel make(const TrackMenuItemInput& input);
};

// The actions of a group that the submenu shows as buttons with a computed label: the scrobble
// action of a service submenu and every action of an action section.
std::vector<ChannelTrackAction> buttonActions(const ChannelTrackActionProvider::ChannelActions& group);

// The instances the listen was published to, by name in the order of the locale's standard
// comparison (runs of digits by value); equal names keep the order of the publications.
std::vector<PublicationRow> publishedChannels(const TrackWithContext& track,
                                              const std::vector<ChannelInstance>& channelInstances,
                                              const std::string& lbCompatibleDisplayName);

// The time a listen was recognised or published, as the submenu shows it.
std::string menuDateText(platform::Date date, const std::string& timeZone = "");

} // namespace orvell
