#pragma once

#include <optional>
#include <string>

namespace orvell {

// Whether `text` is an http or https address with a host; the scheme's letter case does not matter.
bool isServerAddress(const std::string& text);

// The custom Rocksky pane's own check of its optional XRPC address: the message to show under the
// field, or nothing when `text` (trimmed) is empty or a server address.
std::optional<std::string> xrpcAddressRefusal(const std::string& text);

} // namespace orvell
