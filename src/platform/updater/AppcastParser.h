#pragma once

#include "platform/updater/AppcastItem.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A feed that cannot be read: too large, not XML, or not an RSS feed.
class AppcastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the "…IsOK" answers of each item are measured against.
struct AppcastHost {
    // The running application's machine version.
    std::string applicationVersion{};
    // The running operating system's version (the kernel release on Linux).
    std::string systemVersion{};
};

// Reads an RSS update feed with the Sparkle namespace (whatever prefix the feed binds to it).
// Items without a version are left out; a feed without items is an empty appcast.
class AppcastParser {
public:
    // Feeds are a few kilobytes; anything much larger is refused before parsing.
    static constexpr std::size_t maxFeedBytes = 1024 * 1024;

    static Appcast parse(std::string_view xml, const AppcastHost& host);
};

} // namespace platform
