/*
 * Gives each channel type two texts: a fixed English name and a label for the current locale. The
 * label function translates the types with generic words in their names and hands the others to
 * the fixed-name function, so a service name is spelled in one place.
 */
#include "core/database/ChannelType.h"

#include "platform/l10n/Localized.h"

namespace orvell {

// The views point at string literals, so they stay valid for the life of the program.
std::string_view defaultDisplayName(ChannelType type) {
    // Without a default case, a compiler can warn when a new enumerator has no name here.
    switch (type) {
    case ChannelType::lastfm:
        return "Last.fm";
    case ChannelType::listenbrainz:
        return "ListenBrainz";
    case ChannelType::lbCompatible:
        return "ListenBrainz-compatible";
    case ChannelType::appleMusic:
        return "Apple Music";
    case ChannelType::deezer:
        return "Deezer";
    case ChannelType::files:
        return "Local Files";
    case ChannelType::shortcuts:
        return "Shortcuts";
    case ChannelType::activitypub:
        return "Mastodon / ActivityPub";
    case ChannelType::rocksky:
        return "Rocksky";
    case ChannelType::customRocksky:
        return "Custom Rocksky instance";
    case ChannelType::bluesky:
        return "Bluesky";
    case ChannelType::maloja:
        return "Maloja";
    case ChannelType::spotify:
        return "Spotify";
    }
    // Reached only by a value that is no enumerator, which gives an empty view.
    return {};
}

std::string localizedLabel(ChannelType type) {
    switch (type) {
    case ChannelType::lbCompatible:
        return platform::localized(
            "channel.type.listenBrainzCompatible", "ListenBrainz-compatible",
            "Visible channel type label. ListenBrainz is a verbatim service name. Translate "
            "only the compatibility suffix.");
    case ChannelType::files:
        return platform::localized("channel.type.localFiles", "Local Files",
                                   "Visible channel type label for exporting tracks to files.");
    case ChannelType::shortcuts:
        return platform::localized(
            "channel.type.shortcuts", "Shortcuts",
            "Visible channel type label for Apple's Shortcuts app. Use Apple's localized "
            "application name.");
    case ChannelType::customRocksky:
        return platform::localized(
            "channel.type.customRockskyInstance", "Custom Rocksky instance",
            "Visible channel type label. Rocksky is a verbatim service name; translate the "
            "surrounding generic words.");
    // A type added to the enum lands here and shows its English name until it gets a case of its
    // own.
    default:
        return std::string(defaultDisplayName(type));
    }
}

} // namespace orvell
