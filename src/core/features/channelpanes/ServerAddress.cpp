/*
 * Decides whether typed text can serve as a server address, and words the refusal when it cannot.
 */
#include "core/features/channelpanes/ServerAddress.h"

#include "platform/l10n/Localized.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

namespace orvell {

bool isServerAddress(const std::string& text) {
    const auto url = plintha::URLComponents::parse(text);
    // Text without a scheme, such as "api.example.com", ends here, before the scheme is read.
    if (!url || !url->scheme) return false;
    const auto scheme = plintha::lowercased(*url->scheme);
    return (scheme == "http" || scheme == "https") && !url->host().empty();
}

std::optional<std::string> xrpcAddressRefusal(const std::string& text) {
    const auto value = plintha::trimmedBlanks(text);
    // The address is optional, so blank input is accepted; isServerAddress alone would reject it.
    if (value.empty() || isServerAddress(value)) return std::nullopt;
    return platform::localized("channel.customRocksky.xrpcURL.invalid",
                               "Enter a valid http:// or https:// URL",
                               "Shown under the XRPC API address of a custom Rocksky server that is not an "
                               "http or https address with a host. Keep http:// and https:// verbatim.");
}

} // namespace orvell
