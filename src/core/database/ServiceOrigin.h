#pragma once

#include <string>
#include <string_view>

namespace orvell {

// Where a hosted service lives: the origin (scheme and host) stored under the setting `key` when
// it holds one that is not blank, else `publicOrigin`, the service's real one. The setting lets a
// mirror or a test server stand in for the service.
std::string serviceOrigin(std::string_view key, std::string_view publicOrigin);

// `url` without the "/" characters at its end, so that a path can be appended to it.
std::string trimmingTrailingSlashes(std::string url);

// The ListenBrainz web site, for its recording and search pages: the setting
// "listenBrainzWebsiteOrigin", else the public site.
std::string listenBrainzWebsiteOrigin();

} // namespace orvell
