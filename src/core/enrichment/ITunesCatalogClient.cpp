/*
 * Asks the iTunes Search web service for songs and turns its JSON answers into CatalogSong values.
 * A live client is two closures around one Catalog; both operations build a query and meet in
 * fetchSongs, which sends it and hands the parsed answer to decodeSongs. Lookup and search
 * therefore share one session, one retry policy and one filter, and differ in path, parameters and
 * whether artists are filled in.
 */
#include "core/enrichment/ITunesCatalogClient.h"

#include "core/channels/http/HttpSession.h"
#include "core/channels/http/JitteredRetryPolicy.h"
#include "core/channels/http/ResponseDecoding.h"
#include "core/database/ServiceOrigin.h"
#include "platform/dependencies/Unimplemented.h"
#include "platform/foundation/DateTimeText.h"
#include "platform/http/HttpUrl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

constexpr std::chrono::seconds requestTimeout{20};

// An absent key and an explicit null both give nullopt; any other value goes through
// requiredInteger, so it meets the same checks as a mandatory field.
std::optional<std::int64_t> optionalInteger(const json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return requiredInteger(object, key);
}

// Both fields must match. A missing one compares unequal to the text, so an item without a kind is
// not a song.
bool isSong(const json& item) {
    return optionalString(item, "wrapperType") == "track" && optionalString(item, "kind") == "song";
}

// Only trackId is mandatory; the other fields may be absent and leave their part of the song
// unset.
CatalogSong decodeSong(const json& item, bool withArtists) {
    CatalogSong song{.id = std::to_string(requiredInteger(item, "trackId")),
                     .title = optionalString(item, "trackName"),
                     .artistName = optionalString(item, "artistName"),
                     .albumTitle = optionalString(item, "collectionName")};
    // An unreadable date only leaves the date out: the rest of the song is still good.
    if (const auto releaseDate = optionalString(item, "releaseDate")) {
        song.releaseDate = platform::parseDateTimePrefix(*releaseDate, 'T');
    }
    if (const auto milliseconds = optionalInteger(item, "trackTimeMillis")) {
        // Dividing by 1000.0 keeps the fraction: 215500 ms becomes 215.5 s, where integer division
        // would give 215.
        song.duration = static_cast<double>(*milliseconds) / 1000.0;
    }
    const auto artistID = optionalInteger(item, "artistId");
    // Read a second time because the name is moved into the artist entry below, while
    // song.artistName must keep its own text.
    auto artistName = optionalString(item, "artistName");
    if (withArtists && artistID && artistName) {
        song.artists.push_back({.id = std::to_string(*artistID), .name = std::move(*artistName)});
    }
    return song;
}

// Items that are objects but not songs are skipped, so the list can be shorter than "results"; a
// single item that is not an object fails the whole answer. The order of the answer is kept.
std::vector<CatalogSong> decodeSongs(const json& answer, bool withArtists) {
    std::vector<CatalogSong> songs;
    for (const auto& item : requiredArray(answer, "results")) {
        if (!item.is_object()) throw JSONShapeError("a result is not an object");
        if (isSong(item)) songs.push_back(decodeSong(item, withArtists));
    }
    return songs;
}

class Catalog {
public:
    // The paths passed to fetchSongs begin with a slash, so slashes at the end of the origin are
    // cut to avoid a double one.
    explicit Catalog(std::string origin)
        : origin_(trimmingTrailingSlashes(std::move(origin))), session_(makeHTTPSession(requestTimeout)),
          retryPolicy_(JitteredRetryPolicy::background(retryableStatusCodes())) {}

    std::vector<CatalogSong> songsWithID(const std::string& id, std::stop_token stop) const {
        // all_of is true for an empty string, hence the separate check. "12a" returns an empty
        // list without a request.
        if (id.empty() || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) return {};
        return fetchSongs("/lookup", {{"id", id}}, true, stop);
    }

    std::vector<CatalogSong> searchSongs(const std::string& term, int limit, std::stop_token stop) const {
        return fetchSongs(
            "/search",
            {{"term", term}, {"media", "music"}, {"entity", "song"}, {"limit", std::to_string(limit)}}, false,
            stop);
    }

private:
    static std::set<int> retryableStatusCodes() {
        auto codes = JitteredRetryPolicy::defaultRetryableHTTPStatusCodes();
        codes.insert(429);
        return codes;
    }

    std::vector<CatalogSong> fetchSongs(const std::string& path, const platform::HttpUrl::Parameters& query,
                                        bool withArtists, std::stop_token stop) const {
        // Encoding keeps a term such as "a & b" one parameter; a raw ampersand would start
        // another.
        platform::HttpRequest request{.url = origin_ + path + "?" + platform::HttpUrl::formEncode(query)};
        request.headers.add("Accept", "application/json");
        const auto response = session_.send(std::move(request), &retryPolicy_, stop);
        return decodeJSONResponse<std::vector<CatalogSong>>(
            response, [withArtists](const json& answer) { return decodeSongs(answer, withArtists); });
    }

    std::string origin_;
    HttpSession session_;
    JitteredRetryPolicy retryPolicy_;
};

} // namespace

std::string iTunesSearchOrigin() {
    return serviceOrigin("iTunesSearchOrigin", "https://itunes.apple.com");
}

ITunesCatalogClient ITunesCatalogClient::live(std::string origin) {
    // Both closures, and every copy of the client, share ownership of this Catalog, which lives
    // until the last of them is gone.
    auto catalog = std::make_shared<const Catalog>(std::move(origin));
    return {
        .songsWithID = [catalog](const std::string& id,
                                 std::stop_token stop) { return catalog->songsWithID(id, std::move(stop)); },
        .searchSongs =
            [catalog](const std::string& term, int limit, std::stop_token stop) {
                return catalog->searchSongs(term, limit, std::move(stop));
            },
    };
}

// The origin is read here, once per client; a client already made keeps the origin it was given.
ITunesCatalogClient ITunesCatalogClientKey::liveValue() {
    return ITunesCatalogClient::live(iTunesSearchOrigin());
}

ITunesCatalogClient ITunesCatalogClientKey::testValue() {
    using platform::unimplemented;
    return {
        .songsWithID = unimplemented<std::vector<CatalogSong>(const std::string&, std::stop_token)>(
            "ITunesCatalogClient.songsWithID"),
        .searchSongs = unimplemented<std::vector<CatalogSong>(const std::string&, int, std::stop_token)>(
            "ITunesCatalogClient.searchSongs"),
    };
}

} // namespace orvell
