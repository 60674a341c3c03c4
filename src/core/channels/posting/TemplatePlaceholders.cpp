/*
 * Collects from a listen the values a post template can use, each with its id and a localised
 * label. Three entries are put in unconditionally and the others only when a value is found,
 * looked up in the track itself or in what a service added to the listen. The order of the calls
 * is the order of the result, and render replaces in that order, so moving an entry can change a
 * post whose values contain token text.
 */
#include "core/channels/posting/TemplatePlaceholders.h"

#include "platform/l10n/Localized.h"

#include <string>
#include <string_view>

namespace orvell {

namespace {

// Handed to the localisation with each label, as a note on where the text appears.
constexpr std::string_view labelComment =
    "Name of a post template placeholder in the template editor; the token itself stays verbatim";

// Only the label is translated. The id is what users type in their templates, so changing one
// leaves saved templates with a token that no longer resolves.
TemplateEditorPlaceholder placeholder(std::string id, std::string_view key, std::string_view english,
                                      std::optional<std::string> value) {
    return {.id = std::move(id),
            .displayName = platform::localized(key, english, labelComment),
            .value = std::move(value)};
}

// Returns null when the service has no entry. The pointer leads into the listen's own map, so it
// is good only while the listen lives and that entry stays.
const ServiceEnrichment* enrichmentOf(const TrackWithContext& listen, ChannelType service) {
    const auto found = listen.enrichments.find(service);
    return found == listen.enrichments.end() ? nullptr : &found->second;
}

// Nothing comes back in two cases: the service has no entry, or it has one without a link.
std::optional<std::string> enrichmentURL(const TrackWithContext& listen, ChannelType service) {
    const auto* enrichment = enrichmentOf(listen, service);
    return enrichment ? enrichment->url : std::nullopt;
}

std::optional<std::string> albumTitle(const TrackWithContext& listen) {
    // The track's own title wins whenever it is present, even if Last.fm has another. Album titles
    // from other services, such as Deezer, are not consulted.
    if (listen.track.albumTitle) return listen.track.albumTitle;
    const auto* lastfm = enrichmentOf(listen, ChannelType::lastfm);
    return lastfm ? lastfm->albumTitle : std::nullopt;
}

} // namespace

std::vector<TemplateEditorPlaceholder> templatePlaceholders(const TrackWithContext& listen) {
    std::vector<TemplateEditorPlaceholder> placeholders{
        placeholder("title", "channel.templatePlaceholder.title.displayName", "Title", listen.track.title),
        placeholder("artist", "channel.templatePlaceholder.artist.displayName", "Artist",
                    listen.track.artist),
        placeholder("appleMusicURL", "channel.templatePlaceholder.appleMusicURL.displayName",
                    "Apple Music URL", listen.track.appleMusicURL),
    };
    // A missing value leaves the entry out altogether instead of listing it empty.
    // unresolvedPlaceholderIDs treats both alike, but render keeps the token of an absent entry as
    // written, while a listed one without a value vanishes.
    const auto addWhenPresent = [&](std::string id, std::string_view key, std::string_view english,
                                    std::optional<std::string> value) {
        if (value) placeholders.push_back(placeholder(std::move(id), key, english, std::move(value)));
    };
    // The id spells "lastfm" while the localisation key spells "lastFM"; the two are separate and
    // need not match.
    addWhenPresent("lastfmURL", "channel.templatePlaceholder.lastFMURL.displayName", "Last.fm URL",
                   enrichmentURL(listen, ChannelType::lastfm));
    // This link comes from a method of the listen and not from the enrichment's url, so an entry
    // without a url can still offer one.
    addWhenPresent("listenbrainzURL", "channel.templatePlaceholder.listenbrainzURL.displayName",
                   "ListenBrainz URL", listen.listenBrainzRecordingURL());
    addWhenPresent("deezerURL", "channel.templatePlaceholder.deezerURL.displayName", "Deezer URL",
                   enrichmentURL(listen, ChannelType::deezer));
    addWhenPresent("rockskyURL", "channel.templatePlaceholder.rockskyURL.displayName", "Rocksky URL",
                   enrichmentURL(listen, ChannelType::rocksky));
    addWhenPresent("spotifyURL", "channel.templatePlaceholder.spotifyURL.displayName", "Spotify URL",
                   enrichmentURL(listen, ChannelType::spotify));
    // A first release date of "1998-04-20" gives "1998"; one that yields no year, such as "late
    // 1998", adds no placeholder.
    const auto year = listen.track.releaseYear();
    addWhenPresent("releaseYear", "channel.templatePlaceholder.releaseYear.displayName", "Release Year",
                   year ? std::optional(std::to_string(*year)) : std::nullopt);
    addWhenPresent("album", "channel.templatePlaceholder.album.displayName", "Album", albumTitle(listen));
    return placeholders;
}

} // namespace orvell
