#include "plintha/errortracking/SentryDsn.h"

#include <algorithm>

namespace plintha {

namespace {

// Parts of the name end up in a header and a URL: only the characters a real one uses are taken.
bool isPlain(std::string_view text, std::string_view alsoAllowed) {
    return std::all_of(text.begin(), text.end(), [alsoAllowed](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '-' || character == '.' ||
               character == '_' || alsoAllowed.find(character) != std::string_view::npos;
    });
}

} // namespace

std::optional<SentryDsn> SentryDsn::parse(std::string_view dsn) {
    const auto schemeEnd = dsn.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    SentryDsn parsed;
    parsed.scheme = std::string(dsn.substr(0, schemeEnd));
    if (parsed.scheme != "http" && parsed.scheme != "https") {
        return std::nullopt;
    }
    auto rest = dsn.substr(schemeEnd + 3);
    const auto at = rest.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto userInfo = rest.substr(0, at);
    parsed.publicKey = std::string(userInfo.substr(0, userInfo.find(':')));
    rest = rest.substr(at + 1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    parsed.host = std::string(rest.substr(0, slash));
    auto path = rest.substr(slash);
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    const auto lastSlash = path.rfind('/');
    if (lastSlash == std::string_view::npos) {
        return std::nullopt;
    }
    parsed.projectId = std::string(path.substr(lastSlash + 1));
    parsed.path = std::string(path.substr(0, lastSlash));
    if (parsed.publicKey.empty() || parsed.host.empty() || parsed.projectId.empty() ||
        !isPlain(parsed.publicKey, "") || !isPlain(parsed.host, ":[]") || !isPlain(parsed.path, "/") ||
        !isPlain(parsed.projectId, "")) {
        return std::nullopt;
    }
    return parsed;
}

std::string SentryDsn::envelopeUrl() const {
    return scheme + "://" + host + path + "/api/" + projectId + "/envelope/";
}

std::string SentryDsn::authHeader(std::string_view client) const {
    return "Sentry sentry_version=7, sentry_key=" + publicKey + ", sentry_client=" + std::string(client);
}

} // namespace plintha
