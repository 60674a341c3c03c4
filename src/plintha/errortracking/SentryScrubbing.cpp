#include "plintha/errortracking/SentryScrubbing.h"

#include "platform/http/CredentialName.h"
#include "platform/http/HttpUrl.h"

namespace plintha {

namespace {

std::string_view withoutFragment(std::string_view url) {
    return url.substr(0, url.find('#'));
}

} // namespace

std::string SentryScrubbing::url(std::string_view url) {
    auto address = withoutFragment(url);
    address = address.substr(0, address.find('?'));
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) return std::string(address);
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = std::min(address.find('/', authorityStart), address.size());
    const auto at = address.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, authorityStart)) + std::string(filtered) +
           std::string(address.substr(authorityStart + at));
}

std::string SentryScrubbing::query(std::string_view url) {
    const auto address = withoutFragment(url);
    const auto questionMark = address.find('?');
    if (questionMark == std::string_view::npos) return {};
    auto rest = address.substr(questionMark + 1);
    std::string scrubbed;
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const auto pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!scrubbed.empty()) scrubbed += '&';
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos &&
            platform::isCredentialName(platform::HttpUrl::percentDecode(pair.substr(0, equals)))) {
            scrubbed += std::string(pair.substr(0, equals + 1)) + std::string(filtered);
        } else {
            scrubbed += pair;
        }
    }
    return scrubbed;
}

nlohmann::json SentryScrubbing::headers(const platform::HttpHeaders& headers) {
    auto scrubbed = nlohmann::json::object();
    for (const auto& header : headers) {
        scrubbed[header.name] =
            platform::isCredentialName(header.name) ? std::string(filtered) : header.value;
    }
    return scrubbed;
}

} // namespace plintha
