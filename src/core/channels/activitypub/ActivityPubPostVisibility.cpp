/*
 * Gives each post visibility its localised name for the pickers, apart from the raw values under
 * which the setting is stored.
 */
#include "core/channels/activitypub/ActivityPubPostVisibility.h"

#include "platform/l10n/Localized.h"

namespace orvell {

std::string displayName(ActivityPubPostVisibility visibility) {
    constexpr std::string_view comment = "A visibility of an ActivityPub post in a picker";
    switch (visibility) {
    case ActivityPubPostVisibility::publicVisibility:
        return platform::localized("channel.activityPub.visibility.public", "Public", comment);
    case ActivityPubPostVisibility::unlisted:
        return platform::localized("channel.activityPub.visibility.unlisted", "Unlisted", comment);
    case ActivityPubPostVisibility::privateVisibility:
        return platform::localized("channel.activityPub.visibility.followersOnly", "Followers only", comment);
    case ActivityPubPostVisibility::direct:
        // Direct takes the return after the switch, so the function also has a value for a number
        // outside the enum, which would read as "Direct".
        break;
    }
    return platform::localized("channel.activityPub.visibility.direct", "Direct", comment);
}

} // namespace orvell
