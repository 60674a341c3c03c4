/*
 * Turns one listen and the menu's state into the texts, flags and action values of its submenu.
 * TrackMenuItemInput::from cuts the feature's state down to that listen; TrackMenuItemModel::make
 * then sorts each channel group, by its type's placement and its lookup state, into a submenu, a
 * checking row, a retry item or an action section. Label closures are not run here: button labels
 * come from the input. Buttons carry identifiers instead of the channel's closures, so the model
 * can be compared and kept apart from them.
 */
#include "core/features/menubar/TrackMenuItemModel.h"

#include "core/channels/framework/ChannelEnrichmentState.h"
#include "core/channels/registry/StandardChannels.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/DateFormatting.h"
#include "platform/l10n/Localization.h"
#include "platform/l10n/Localized.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/strings/UnicodeText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace orvell {

namespace {

using Group = ChannelTrackActionProvider::ChannelActions;

// Returns the catalog by value, so callers read the field they need within the same expression and
// keep no reference into it.
ChannelTypeCatalog channelTypes() {
    return platform::dependency<ChannelTypeCatalogKey>();
}

// The pointer leads into group.actions and is valid only while that list stays unchanged. Where an
// id occurs twice the first action wins; without a match the result is null.
const ChannelTrackAction* findAction(const Group& group, std::string_view id) {
    const auto found = std::ranges::find(group.actions, id, &ChannelTrackAction::id);
    return found == group.actions.end() ? nullptr : &*found;
}

// A lookup that has not started counts as running, so its channel gets a "Checking" row at once
// instead of being missing from the menu.
bool isLookupRunning(ChannelEnrichmentState state) {
    return state == ChannelEnrichmentState::notStarted || state == ChannelEnrichmentState::pending ||
           state == ChannelEnrichmentState::inProgress;
}

// All three parts are needed: two instances can both offer "scrobble", and each listen has labels
// of its own.
TrackActionID actionID(const TrackWithContext& track, const Group& group, const std::string& id) {
    return {.listenID = track.listen.id, .instanceID = group.instanceID, .actionID = id};
}

TrackActionButton button(const TrackMenuItemInput& input, const Group& group,
                         const ChannelTrackAction& action) {
    const auto id = actionID(input.track, group, action.id);
    const auto label = input.actionLabels.find(id);
    // The map holds only labels computed so far, so a missing entry is normal and not an error.
    TrackActionButton button{.id = action.id,
                             .text = label == input.actionLabels.end() ? "…" : label->second,
                             .systemImage = action.systemImage,
                             .action = {id}};
    // A sub-action is addressed by its parent's id plus its own, for example "share" and
    // "shareLink", so its id need not be unique beyond its parent.
    for (const auto& subAction : action.subActions) {
        button.subActions.push_back(
            {.text = subAction.label, .systemImage = subAction.systemImage, .action = {id, subAction.id}});
    }
    return button;
}

// Picks the three known actions by id and ignores others, whatever their order in the group. An
// action that is missing leaves its part of the submenu empty.
ServiceSubmenu serviceSubmenu(const TrackMenuItemInput& input, const Group& group) {
    const auto& track = input.track;
    ServiceSubmenu submenu{.channelName = group.channelName};
    // An isEnabled closure that is not set is never called and leaves the item disabled.
    if (const auto* open = findAction(group, "open")) {
        submenu.open = ServiceSubmenu::OpenItem{
            .text =
                platform::localized("menuBar.track.open", "Open track",
                                    "Item of a service's submenu in a track's menu: shows the track on that "
                                    "service."),
            .isEnabled = open->isEnabled && open->isEnabled(track),
            .action = {actionID(track, group, open->id)}};
    }
    if (const auto* copyLink = findAction(group, "copyLink")) {
        // Asked once on the parent action, so all copy items are enabled or disabled together.
        const bool isEnabled = copyLink->isEnabled && copyLink->isEnabled(track);
        for (const auto& subAction : copyLink->subActions) {
            // The text is chosen by id and the sub-action's own label is not shown. Every id other
            // than "copyPlainURL" takes the Markdown text.
            const auto text =
                subAction.id == "copyPlainURL"
                    ? platform::localized("menuBar.track.copyLink", "Copy link",
                                          "Item of a service's submenu in a track's menu: copies the "
                                          "track's address on that service.")
                    : platform::localized("menuBar.track.copyMarkdownLink", "Copy Markdown link",
                                          "Item of a service's submenu in a track's menu: copies the "
                                          "track's address as a Markdown link.");
            submenu.copyItems.push_back({.text = text,
                                         .isEnabled = isEnabled,
                                         .action = {actionID(track, group, copyLink->id), subAction.id}});
        }
    }
    if (const auto* scrobble = findAction(group, "scrobble"))
        submenu.scrobble = button(input, group, *scrobble);
    return submenu;
}

// A date without a readable year leaves the artist alone: "1994-08-22" gives "Portishead · 1994",
// "unknown" gives "Portishead".
std::string subtitleOf(const Track& track) {
    const auto year = track.releaseYear();
    return year ? track.artist + " · " + std::to_string(*year) : track.artist;
}

// Tries three sources in turn: the instance's own row, then the name from the setting for types
// that have one, then the type's label. A blank setting counts as none, so the result does not
// become a bare space.
std::string publicationName(const ChannelInstanceID& instanceID, ChannelType type,
                            const std::vector<ChannelInstance>& channelInstances,
                            const std::string& lbCompatibleDisplayName) {
    const auto row = std::ranges::find(channelInstances, instanceID, &ChannelInstance::instanceID);
    if (row != channelInstances.end()) return row->localizedDisplayName();
    // The instance is gone; its type still says where the listen went.
    if (channelTypes().description(type).legacy.displayNameSetting &&
        !plintha::isBlank(lbCompatibleDisplayName)) {
        return lbCompatibleDisplayName;
    }
    return localizedLabel(type);
}

// The locale's standard order: letter case and accents break ties only, digits compare by value.
std::function<bool(const std::string&, const std::string&)> standardOrder() {
    UErrorCode status = U_ZERO_ERROR;
    // createInstance hands over ownership of a raw pointer. A shared pointer takes it because
    // std::function needs a copyable closure, and copies of the comparator then share one
    // collator.
    std::shared_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(platform::currentLocale().c_str()), status));
    // Without a collator the names are still sorted, by plain string comparison.
    if (U_FAILURE(status) || !collator) return std::less<std::string>();
    // Makes "Server 9" come before "Server 10"; compared character by character, "1" would sort
    // before "9".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return [collator](const std::string& left, const std::string& right) {
        // ICU functions do nothing when handed a status that already holds a failure, so each
        // comparison starts with a fresh one.
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compare(plintha::unicodeText(left), plintha::unicodeText(right), compareStatus) ==
               UCOL_LESS;
    };
}

} // namespace

std::vector<ChannelTrackAction> buttonActions(const Group& group) {
    const auto placement = channelTypes().description(group.channelID).trackMenuPlacement;
    if (placement == TrackMenuPlacement::serviceSubmenu) {
        // Matches TrackMenuItemModel::make, which draws a service submenu only after a completed
        // lookup, so no button is named here that the menu does not show.
        if (group.enrichmentState != ChannelEnrichmentState::completed) return {};
        const auto* scrobble = findAction(group, "scrobble");
        return scrobble ? std::vector{*scrobble} : std::vector<ChannelTrackAction>{};
    }
    // Action sections do not wait for a lookup: the enrichment state is not consulted.
    if (placement == TrackMenuPlacement::actionSection) return group.actions;
    return {};
}

TrackMenuItemInput TrackMenuItemInput::from(const MenuBarFeature::State& state,
                                            const TrackWithContext& track) {
    // The time zone stays empty here, so times are shown in the system's zone; a caller that wants
    // another sets it afterwards.
    TrackMenuItemInput input{.track = track,
                             .channelInstances = state.channelInstances,
                             .lbCompatibleDisplayName = state.lbCompatibleDisplayName};
    // A listen without an entry keeps an empty group list, and its submenu then has only the like,
    // forget and information parts.
    if (const auto found = state.channelActions.find(track.listen.id); found != state.channelActions.end())
        input.channelGroups = found->second.groups;
    // Only this listen's labels are copied, so a label computed for another listen does not change
    // this input.
    for (const auto& [id, label] : state.actionLabels) {
        if (id.listenID == track.listen.id) input.actionLabels.emplace(id, label);
    }
    return input;
}

std::string menuDateText(platform::Date date, const std::string& timeZone) {
    return platform::formatDateTime(date, platform::DateTimeStyle::mediumStyle,
                                    platform::DateTimeStyle::shortStyle, platform::currentLocale(), timeZone);
}

std::vector<PublicationRow> publishedChannels(const TrackWithContext& track,
                                              const std::vector<ChannelInstance>& channelInstances,
                                              const std::string& lbCompatibleDisplayName) {
    std::vector<PublicationRow> rows;
    for (const auto& publication : track.publications) {
        const auto type = publication.channelID.channelType();
        // The type is tested before it is dereferenced. Publications with an unknown type, and
        // those of types that the catalog does not list, get no row.
        if (!type || !channelTypes().description(*type).listsPublications) continue;
        rows.push_back({.instanceID = publication.channelID,
                        .channelName = publicationName(publication.channelID, *type, channelInstances,
                                                       lbCompatibleDisplayName),
                        .publishedAt = publication.publishedAt});
    }
    // The comparator, and with it the collator, is built once for the whole sort.
    std::ranges::stable_sort(rows, standardOrder(), &PublicationRow::channelName);
    return rows;
}

TrackMenuItemModel TrackMenuItemModel::make(const TrackMenuItemInput& input) {
    const auto& track = input.track;
    TrackMenuItemModel model{
        .title = track.track.title + (track.hasPendingOutbox() ? " ◷" : ""),
        .subtitle = subtitleOf(track.track),
        .artworkURL = track.track.artworkURL,
        .forgetText =
            platform::localized("menuBar.track.forget", "Forget track",
                                "Submenu of a track's menu that removes the listen from the history."),
        .forgetConfirmText =
            platform::localized("menuBar.track.forget.confirm", "Yes, forget it",
                                "The only item of the Forget track submenu; removes the listen."),
        .forgetAction = MenuBarFeature::ForgetTrack{track},
    };
    // Text, symbol and action are set together in each branch so that the item can't show one
    // thing and send the other. likedStatus stays empty for a track that is not liked.
    if (track.isLiked()) {
        model.likeText =
            platform::localized("menuBar.track.unlike", "Unlike track",
                                "Item of a track's menu that removes the user's like of the track.");
        model.likeSymbol = "heart.fill";
        model.likeAction = MenuBarFeature::UnlikeTrack{track};
        model.likedStatus = platform::localized("menuBar.track.likedStatus", "♥ Liked!",
                                                "Information row of a track's menu for a liked track.");
    } else {
        model.likeText = platform::localized("menuBar.track.like", "Like track",
                                             "Item of a track's menu that likes the track.");
        model.likeSymbol = "heart";
        model.likeAction = MenuBarFeature::LikeTrack{track};
    }

    // Each group lands in at most one of the lists, and each list keeps the order of the groups.
    for (const auto& group : input.channelGroups) {
        const auto placement = channelTypes().description(group.channelID).trackMenuPlacement;
        if (placement == TrackMenuPlacement::serviceSubmenu) {
            // A completed lookup without actions matches none of the three branches, so that
            // service does not appear at all.
            if (group.enrichmentState == ChannelEnrichmentState::completed && !group.actions.empty()) {
                model.serviceSubmenus.push_back(serviceSubmenu(input, group));
            } else if (isLookupRunning(group.enrichmentState)) {
                model.checkingRows.push_back(
                    platform::localized("menuBar.track.enrichment.checking %@", "Checking {}…",
                                        "Row of a track's menu while the track is being looked up on a "
                                        "service. The placeholder is "
                                        "the channel's name.",
                                        group.channelName));
            } else if (group.enrichmentState == ChannelEnrichmentState::failed) {
                // The retry names the track and the channel type, not the instance.
                model.findTrackItems.push_back(
                    {.text =
                         platform::localized("menuBar.track.enrichment.retry %@", "Find track on {}",
                                             "Item of a track's menu that looks the track up again after a "
                                             "failed lookup. The placeholder is the channel's name.",
                                             group.channelName),
                     .action = MenuBarFeature::FindTrack{track.track.id, group.channelID}});
            }
        } else if (placement == TrackMenuPlacement::actionSection && !group.actions.empty()) {
            ActionSection section{.channelName = group.channelName};
            // Going through buttonActions keeps the section's buttons the same as the set that
            // function reports.
            for (const auto& action : buttonActions(group))
                section.actions.push_back(button(input, group, action));
            model.actionSections.push_back(std::move(section));
        }
    }
    model.recognizedAt =
        platform::localized("menuBar.track.recognizedAt %@", "Recognized: {}",
                            "Information row of a track's menu. The placeholder is the date and "
                            "time the listen was recognised.",
                            menuDateText(track.listen.recognizedAt, input.timeZone));
    for (const auto& row : publishedChannels(track, input.channelInstances, input.lbCompatibleDisplayName))
        model.scrobbledToRows.push_back("• " + row.channelName + ": " +
                                        menuDateText(row.publishedAt, input.timeZone));
    // Set even when there are no rows, so whether the listen was published must be read from
    // scrobbledToRows and not from the heading.
    model.scrobbledToHeading =
        platform::localized("menuBar.track.scrobbledTo", "Scrobbled to…",
                            "Heading of the rows of a track's menu that list where the listen "
                            "was published.");
    return model;
}

} // namespace orvell
