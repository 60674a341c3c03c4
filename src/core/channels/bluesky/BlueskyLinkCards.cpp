/*
 * Fetches the page behind a post's first link and the picture for its card. Both paths check that
 * the address is a web address, build the request in request() with the same timeout and peer
 * filter but a different size limit, and turn a std::exception from the fetch into a logged empty
 * result. fetchImage also judges the response itself, by status, media type and body.
 */
#include "core/channels/bluesky/BlueskyLinkCards.h"

#include "core/channels/bluesky/RichTextFacets.h"
#include "packages/opengraphreader/OpenGraphReader.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "BlueskyClient";

std::string lowercased(std::string text) {
    // tolower() is undefined for negative values other than EOF, so the bytes go in as unsigned
    // char.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isWebAddress(const std::string& url) {
    const auto components = plintha::URLComponents::parse(url);
    if (!components || !components->scheme || !components->authority) return false;
    // The scheme is compared in lower case because an address may spell it "HTTPS".
    const auto scheme = lowercased(*components->scheme);
    return (scheme == "http" || scheme == "https") && !components->host().empty();
}

// The media type of a Content-Type value, without parameters, in lower case.
std::string mediaType(std::string_view contentType) {
    // "image/PNG; q=1" gives "image/png"; without a semicolon find() returns the end and the whole
    // value is used.
    const auto parameters = std::ranges::find(contentType, ';');
    return lowercased(plintha::trimmed(std::string_view(contentType.begin(), parameters)));
}

} // namespace

BlueskyLinkCards::BlueskyLinkCards(std::shared_ptr<platform::HttpClient> client, PeerFilter isPeerAllowed)
    : client_(std::move(client)), isPeerAllowed_(std::move(isPeerAllowed)) {}

platform::HttpRequest BlueskyLinkCards::request(const std::string& url, std::size_t maxBytes) const {
    return {.method = "GET",
            .url = url,
            .timeout = timeout,
            .peerFilter = isPeerAllowed_,
            .maxBodyBytes = maxBytes};
}

std::optional<LinkCardSource> BlueskyLinkCards::fetchLinkEmbed(const std::string& text,
                                                               std::stop_token stop) const {
    const auto url = firstLinkURL(text);
    if (!url) return std::nullopt;
    if (!isWebAddress(*url)) {
        plintha::log(category, "OG fetch skipped for " + *url + ": not a web address");
        return std::nullopt;
    }
    try {
        auto openGraph =
            opengraphreader::OpenGraphReader(client_).fetch(request(*url, maxPageBytes), std::move(stop));
        plintha::log(category, "Fetched OG metadata for " + *url);
        return LinkCardSource{*url, std::move(openGraph)};
    } catch (const std::exception& error) {
        plintha::log(category, "OG fetch failed for " + *url + ": " + error.what());
        return std::nullopt;
    }
}

std::optional<LinkCardImage> BlueskyLinkCards::fetchImage(const std::string& url,
                                                          std::stop_token stop) const {
    if (!isWebAddress(url)) {
        plintha::log(category, "Card image skipped for " + url + ": not a web address");
        return std::nullopt;
    }
    try {
        auto response = client_->send(request(url, maxImageBytes), std::move(stop));
        // A missing header gives an empty type, which the image check below turns away.
        const auto type = mediaType(response.headers.value("Content-Type").value_or(""));
        // Judged before the type, so an image sent with a 404 is logged as a status failure.
        if (response.status < 200 || response.status > 299) {
            plintha::log(category, "Card image fetch failed for " + url + ": status " +
                                       std::to_string(response.status));
            return std::nullopt;
        }
        // An image type with an empty body ends here too.
        if (!type.starts_with("image/") || response.body.empty()) {
            plintha::log(category, "Card image skipped for " + url + ": not an image (" + type + ")");
            return std::nullopt;
        }
        return LinkCardImage{std::move(response.body), type};
    } catch (const std::exception& error) {
        plintha::log(category, "Card image fetch failed for " + url + ": " + error.what());
        return std::nullopt;
    }
}

} // namespace orvell
