/*
 * Turns parsed JSON from the Spotify hosts into typed values, and a search response into the track
 * result callers use. Decoding and choosing are separate steps: the decode functions throw on a
 * body of the wrong shape, whereas makeTrackResult answers nothing for a well-formed response
 * without a usable first hit. The release year and the artwork are derived in that second step,
 * where an unusable value leaves its field empty and keeps the track.
 */
#include "core/channels/spotify/SpotifyResponses.h"

#include "core/channels/http/ResponseDecoding.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <charconv>

namespace orvell {

namespace {

using nlohmann::json;

// The elements of the array under `key`, none when it is missing or null.
std::vector<json> optionalElements(const json& object, std::string_view key) {
    // A null pointer covers both a missing key and a null value; returning an empty vector spares
    // decodeAlbum that check.
    const auto* array = optionalArray(object, key);
    if (array == nullptr) return {};
    return {array->begin(), array->end()};
}

SpotifySearchResponse::Album decodeAlbum(const json& object) {
    SpotifySearchResponse::Album album{.name = optionalString(object, "name"),
                                       .releaseDate = optionalString(object, "release_date"),
                                       .images = {}};
    // An image without a URL throws and so fails the whole search response, not just the one
    // image.
    for (const auto& image : optionalElements(object, "images")) {
        album.images.push_back({.url = requiredString(image, "url"),
                                .height = optionalInteger(image, "height"),
                                .width = optionalInteger(image, "width")});
    }
    return album;
}

SpotifySearchResponse::Item decodeItem(const json& object) {
    // A missing "external_urls" throws here, but an object without "spotify" decodes and is turned
    // down later by makeTrackResult.
    SpotifySearchResponse::Item item{.id = requiredString(object, "id"),
                                     .name = requiredString(object, "name"),
                                     .artists = {},
                                     .album = std::nullopt,
                                     .durationMs = optionalInteger(object, "duration_ms"),
                                     .spotifyURL =
                                         optionalString(requiredObject(object, "external_urls"), "spotify")};
    for (const auto& artist : requiredArray(object, "artists")) {
        item.artists.push_back({.id = requiredString(artist, "id"),
                                .name = requiredString(artist, "name"),
                                .uri = optionalString(artist, "uri")});
    }
    if (const auto* album = optionalObject(object, "album")) item.album = decodeAlbum(*album);
    return item;
}

// An absolute URL with a scheme and a host.
bool isValidURL(const std::string& text) {
    // The host is needed because a URI such as "spotify:track:t1" has a scheme too, yet is no page
    // to open.
    const auto components = plintha::URLComponents::parse(text);
    return components && components->scheme && !components->host().empty();
}

std::optional<std::string> tallestImage(const std::vector<SpotifySearchResponse::Image>& images) {
    if (images.empty()) return std::nullopt;
    auto ordered = images;
    // Sorts by falling height with a missing height counted as 0, so heights 300, none, 640, 64
    // put 640 in front. Being stable, the sort keeps Spotify's order among equal heights.
    std::ranges::stable_sort(ordered, std::ranges::greater{},
                             [](const auto& image) { return image.height.value_or(0); });
    // Just the tallest image is checked; when its URL is invalid there is no fallback to a smaller
    // one.
    if (!isValidURL(ordered.front().url)) return std::nullopt;
    return ordered.front().url;
}

} // namespace

SpotifyTokenAPIResponse SpotifyTokenAPIResponse::decode(const json& body) {
    return {.accessToken = requiredString(body, "access_token"),
            .tokenType = requiredString(body, "token_type"),
            .expiresIn = requiredInteger(body, "expires_in"),
            .refreshToken = optionalString(body, "refresh_token"),
            .scope = optionalString(body, "scope")};
}

SpotifySearchResponse SpotifySearchResponse::decode(const json& body) {
    SpotifySearchResponse response;
    // An empty "items" array is a valid answer and gives a response without hits.
    for (const auto& item : requiredArray(requiredObject(body, "tracks"), "items"))
        response.items.push_back(decodeItem(item));
    return response;
}

SpotifyUserProfile decodeSpotifyUserProfile(const json& body) {
    auto id = requiredString(body, "id");
    // value_or copies the ID for the fallback, so this has to come before the ID is moved into the
    // result.
    auto displayName = optionalString(body, "display_name").value_or(id);
    return {.id = std::move(id), .displayName = std::move(displayName)};
}

std::vector<SpotifyPlaylistSummary> decodeSpotifyPlaylists(const json& body) {
    std::vector<SpotifyPlaylistSummary> playlists;
    for (const auto& item : requiredArray(body, "items"))
        playlists.push_back({.id = requiredString(item, "id"), .name = requiredString(item, "name")});
    return playlists;
}

json addToPlaylistPayload(const std::string& trackID) {
    // json::array keeps the value a list even though it holds a single URI.
    return {{"uris", json::array({spotifyTrackURI(trackID)})}};
}

std::string spotifyTrackURI(const std::string& trackID) {
    return "spotify:track:" + trackID;
}

std::optional<int> releaseYear(const std::string& releaseDate) {
    if (releaseDate.size() < 4) return std::nullopt;
    auto digits = std::string_view(releaseDate).substr(0, 4);
    // from_chars takes a minus sign but no plus sign.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int year = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), year);
    // Requires that the whole prefix was consumed: for "19x9" from_chars reads 19 without an error
    // and stops at the x, which must not become the year 19.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return year;
}

std::optional<SpotifyTrackResult> makeTrackResult(const SpotifySearchResponse& response) {
    if (response.items.empty()) return std::nullopt;
    const auto& item = response.items.front();
    if (!item.spotifyURL || !isValidURL(*item.spotifyURL)) return std::nullopt;
    // The artist name comes from the first credit whether or not it has a URI, while the list
    // filled below skips credits without one. The two can therefore name different artists first.
    SpotifyTrackResult result{.id = item.id,
                              .url = *item.spotifyURL,
                              .name = item.name,
                              .artist = item.artists.empty() ? std::string() : item.artists.front().name,
                              .durationMs = item.durationMs};
    for (const auto& artist : item.artists) {
        if (artist.uri) result.artists.push_back({.id = artist.id, .name = artist.name, .uri = *artist.uri});
    }
    if (item.album) {
        result.albumTitle = item.album->name;
        result.releaseDate = item.album->releaseDate;
        // The date text is kept even when no year can be read from it.
        if (result.releaseDate) result.releaseYear = releaseYear(*result.releaseDate);
        result.artworkURL = tallestImage(item.album->images);
    }
    return result;
}

} // namespace orvell
