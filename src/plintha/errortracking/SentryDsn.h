#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plintha {

// The parts of an error-tracking data source name, "{scheme}://{publicKey}@{host}/{projectId}"
// (a path before the project and a secret after the key are allowed).
struct SentryDsn {
    std::string scheme;
    std::string publicKey;
    // With its port when the name has one.
    std::string host;
    // Empty, or beginning with "/" and without a trailing one.
    std::string path;
    std::string projectId;

    // nullopt for anything but an http or https name with a key, a host and a project.
    static std::optional<SentryDsn> parse(std::string_view dsn);

    // "{scheme}://{host}{path}/api/{projectId}/envelope/"
    std::string envelopeUrl() const;

    // The value of the "X-Sentry-Auth" header.
    std::string authHeader(std::string_view client) const;
};

} // namespace plintha
