/*
 * Builds the list of placeholders for a post template editor from a channel type and the
 * identifiers of the enabled instances. Entries are appended in a fixed order, so the order of the
 * identifiers passed in has no effect on the result. enabledChannels() reads such a list from the
 * user defaults, and editorPlaceholders() itself works only on its arguments.
 */
#include "ui/accountpanes/EditorPlaceholders.h"

#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"

#include <algorithm>
#include <string_view>

namespace orvell {

namespace {

// Only the display name is localized; the id and the sample go into the result unchanged.
TemplateEditorPlaceholder placeholder(std::string id, std::string_view key, std::string_view english,
                                      std::string sample) {
    return {std::move(id), platform::localized(key, english, "Name of a placeholder of a post template."),
            std::move(sample)};
}

} // namespace

// For example, Bluesky with "spotify" and "rocksky" enabled gives title, artist, appleMusicURL,
// rockskyURL, spotifyURL, releaseYear and album.
std::vector<TemplateEditorPlaceholder> editorPlaceholders(ChannelType type,
                                                          const std::vector<std::string>& enabledChannels) {
    // Matches the whole identifier, case included. A duplicate still yields one link, and an
    // identifier not asked for below adds none.
    const auto isEnabled = [&](std::string_view channel) {
        return std::find(enabledChannels.begin(), enabledChannels.end(), channel) != enabledChannels.end();
    };
    const bool isBluesky = type == ChannelType::bluesky;
    std::vector<TemplateEditorPlaceholder> placeholders{
        placeholder("title", "channel.templatePlaceholder.title.displayName", "Title", "Idioteque"),
        placeholder("artist", "channel.templatePlaceholder.artist.displayName", "Artist", "Radiohead"),
        placeholder("appleMusicURL", "channel.templatePlaceholder.appleMusicURL.displayName",
                    "Apple Music URL", "https://music.apple.com/…")};
    if (isEnabled("lastfm")) {
        placeholders.push_back(placeholder("lastfmURL", "channel.templatePlaceholder.lastFMURL.displayName",
                                           "Last.fm URL", "https://www.last.fm/…"));
    }
    if (isEnabled("listenbrainz")) {
        placeholders.push_back(placeholder("listenbrainzURL",
                                           "channel.templatePlaceholder.listenbrainzURL.displayName",
                                           "ListenBrainz URL", "https://listenbrainz.org/…"));
    }
    if (isEnabled("deezer")) {
        placeholders.push_back(placeholder("deezerURL", "channel.templatePlaceholder.deezerURL.displayName",
                                           "Deezer URL", "https://www.deezer.com/…"));
    }
    // Needs both conditions: an enabled "rocksky" adds nothing to another channel type's editor.
    if (isBluesky && isEnabled("rocksky")) {
        placeholders.push_back(placeholder("rockskyURL", "channel.templatePlaceholder.rockskyURL.displayName",
                                           "Rocksky URL", "https://rocksky.app/…"));
    }
    if (isEnabled("spotify")) {
        placeholders.push_back(placeholder("spotifyURL", "channel.templatePlaceholder.spotifyURL.displayName",
                                           "Spotify URL", "https://open.spotify.com/…"));
    }
    if (isBluesky) {
        placeholders.push_back(placeholder(
            "releaseYear", "channel.templatePlaceholder.releaseYear.displayName", "Release Year", "2000"));
        placeholders.push_back(
            placeholder("album", "channel.templatePlaceholder.album.displayName", "Album", "Kid A"));
    }
    return placeholders;
}

std::vector<std::string> enabledChannels() {
    // The fallback applies only when the read yields no list; an empty list is returned as it is.
    // Neither fallback identifier switches on one of the conditional links above.
    return platform::dependency<platform::UserDefaultsKey>()
        ->stringArrayValue("enabledChannels")
        .value_or(std::vector<std::string>{"appleMusic", "files"});
}

} // namespace orvell
