#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plintha {

// A URL or relative reference taken apart after RFC 3986, parts kept percent-encoded as written.
struct URLComponents {
    std::optional<std::string> scheme;
    // What follows "//": user information, host and port.
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Nothing for text with characters a URL cannot hold (spaces, non-ASCII, a stray "%").
    static std::optional<URLComponents> parse(std::string_view text);

    // The host of the authority without user information and port; empty when there is none.
    std::string host() const;
    std::string string() const;
};

} // namespace plintha
