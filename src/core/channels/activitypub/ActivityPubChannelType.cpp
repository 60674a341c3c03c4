/*
 * Describes the ActivityPub channel type to the rest of the application: its capability, its
 * settings and keychain items, its place in the track menu, its diagnostics and how its channel is
 * registered. The description is plain data plus one diagnostics callback, which fills the chapter
 * it is given through addAccountRows. The names of settings and keychain items appear both in the
 * description and in that helper, so they have to be changed together.
 */
#include "core/channels/activitypub/ActivityPubChannelType.h"

#include "core/channels/activitypub/ActivityPubChannel.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/channels/posting/TemplateEditor.h"
#include "plintha/urls/URLComponents.h"

#include <string>
#include <vector>

namespace orvell {

namespace {

// Built from the enum's cases, so a new visibility becomes an accepted value without a second list
// to maintain.
std::vector<std::string> visibilityRawValues() {
    std::vector<std::string> values;
    for (const auto visibility : allCases<ActivityPubPostVisibility>())
        values.emplace_back(rawValue(visibility));
    return values;
}

void addAccountRows(ChannelDiagnosticsChapter& chapter) {
    chapter.addBoolSetting("Auto-post", "activityPubAutoPostEnabled", false);
    // A value that matches no case, such as "followersOnly", is shown as public, which is also how
    // the channel posts it.
    const auto visibility =
        fromRawValue<ActivityPubPostVisibility>(chapter.stringSetting("activityPubVisibility"))
            .value_or(ActivityPubPostVisibility::publicVisibility);
    chapter.addRow("Visibility", std::string(rawValue(visibility)));
    const auto username = chapter.keychainItem("username");
    const auto serverURL = chapter.keychainItem("serverURL");
    if (!username || !serverURL) return;
    const auto components = plintha::URLComponents::parse(*serverURL);
    const auto host = components ? components->host() : std::string();
    if (host.empty()) return;
    chapter.addMaskedRow("Handle", *username + "@" + host);
    chapter.addRow("Server", host);
}

} // namespace

// The keys under `.config` are the ones the channel reads from its configuration, each paired with
// the name of an application setting. `publishNowSwitch` has to name the same key as the first of
// them.
ChannelTypeDescription activityPubChannelType() {
    return {
        .type = ActivityPubChannel::type,
        .capabilities = {ChannelCapability::publishing},
        .publishNowSwitch = "autoPostEnabled",
        .legacy = {.config = {{.key = "autoPostEnabled",
                               .setting = "activityPubAutoPostEnabled",
                               .rule = LegacyRule::boolean,
                               .value = "false"},
                              {.key = "autoTemplate",
                               .setting = "activityPubAutoTemplate",
                               .rule = LegacyRule::text,
                               .value = std::string(defaultPostTemplate)},
                              {.key = "visibility",
                               .setting = "activityPubVisibility",
                               .rule = LegacyRule::oneOf,
                               .value = std::string(rawValue(ActivityPubPostVisibility::publicVisibility)),
                               .accepted = visibilityRawValues()}},
                   .keychainService = ".ActivityPub",
                   .keychainItems = {"accessToken", "serverURL", "username"}},
        .trackMenuPlacement = TrackMenuPlacement::actionSection,
        .listsPublications = true,
        .diagnosticsTitle = "Channel: ActivityPub",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                // The calls add their rows in this order, with the publishing history last.
                chapter.addConfigured();
                addAccountRows(chapter);
                chapter.addPublishingHistory("Last post");
            },
        .channel = registration<ActivityPubChannel>(),
    };
}

} // namespace orvell
