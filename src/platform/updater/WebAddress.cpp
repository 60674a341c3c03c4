#include "platform/updater/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

bool isWebAddress(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (scheme == "https" || scheme == "http") && url.substr(colon).starts_with("://");
}

} // namespace platform
