#pragma once

#include "packages/opengraphreader/OpenGraphResponse.h"
#include "platform/http/HttpClient.h"
#include "platform/http/IpAddress.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace orvell {

// The page a post's card shows: its address and what its meta properties say.
struct LinkCardSource {
    std::string url;
    opengraphreader::OpenGraphResponse openGraph;
};

struct LinkCardImage {
    std::string bytes;
    // The response's Content-Type, an "image/…" type.
    std::string mimeType;
};

// Fetches what a link card shows: the page of a post's first link and the page's image. The
// addresses come from post text and from the page, so both fetches go only to http and https
// addresses whose resolved IP addresses pass `isPeerAllowed` (checked at every connection,
// redirects included), within a few seconds and a size limit. Nothing here throws: a card that
// cannot be had is no card, and the post goes out without it.
class BlueskyLinkCards {
public:
    static constexpr std::size_t maxPageBytes = 2 * 1024 * 1024;
    // The post record's limit for a card's thumbnail: a larger blob uploads, but the record that
    // names it is refused.
    static constexpr std::size_t maxImageBytes = 1'000'000;
    static constexpr std::chrono::seconds timeout{5};

    using PeerFilter = std::function<bool(const platform::IpAddress&)>;

    // The live fetcher allows public addresses only.
    BlueskyLinkCards(std::shared_ptr<platform::HttpClient> client, PeerFilter isPeerAllowed);

    // The first link of `text` and its page's meta properties; nothing, logged, when the text has
    // no link or the page cannot be had.
    std::optional<LinkCardSource> fetchLinkEmbed(const std::string& text, std::stop_token stop) const;

    // The image at `url`; nothing, logged, when it cannot be had or is no image.
    std::optional<LinkCardImage> fetchImage(const std::string& url, std::stop_token stop) const;

private:
    platform::HttpRequest request(const std::string& url, std::size_t maxBytes) const;

    std::shared_ptr<platform::HttpClient> client_;
    PeerFilter isPeerAllowed_;
};

} // namespace orvell
