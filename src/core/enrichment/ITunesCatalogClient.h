#pragma once

#include "core/enrichment/CatalogSong.h"

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// The iTunes Search web service: the setting "iTunesSearchOrigin", else the public one.
std::string iTunesSearchOrigin();

// Requests to the music catalogue. Each throws HttpRequestError when the catalogue cannot be
// asked, answers with a status other than 2xx (statusCode() tells which) or answers something
// unreadable; the stop token cancels the request. Callable from any thread.
struct ITunesCatalogClient {
    // The songs with the catalogue identifier `id`, with their artists. An identifier that is not
    // one of the catalogue's (all digits) matches no song and is not sent.
    std::function<std::vector<CatalogSong>(const std::string& id, std::stop_token stop)> songsWithID;
    // At most `limit` songs found for the search text `term`, best match first, without artists.
    std::function<std::vector<CatalogSong>(const std::string& term, int limit, std::stop_token stop)>
        searchSongs;

    // Requests to the service at `origin`; failures with 408, 429 or 5xx are retried with back-off
    // on the clock dependency.
    static ITunesCatalogClient live(std::string origin);
};

// Live: live(iTunesSearchOrigin()). Test: each operation reports
// "ITunesCatalogClient.<operation>" and throws.
struct ITunesCatalogClientKey {
    using Value = ITunesCatalogClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
