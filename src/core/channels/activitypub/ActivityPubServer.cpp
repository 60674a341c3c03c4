/*
 * Turns what the user typed into a server URL and builds request addresses from it. Input with an
 * "@" is read as a handle, anything else as an address that must pass serverComponents.
 * activityPubEndpoint repeats that check on each call, so a stored URL is held to the same rules
 * as a typed one.
 */
#include "core/channels/activitypub/ActivityPubServer.h"

#include "core/channels/activitypub/ActivityPubError.h"
#include "plintha/urls/URLComponents.h"

#include <optional>
#include <vector>

namespace orvell {

namespace {

std::string_view trimmingBlanksAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The pieces are views into the given text, which must outlive them. "a@b@c" gives three pieces,
// "alice@" one and "@@@" none.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const auto piece = text.substr(0, end);
        if (!piece.empty()) pieces.push_back(piece);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

bool isThisComputer(const std::string& host) {
    return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// The server URL taken apart, checked as every request to it is.
plintha::URLComponents serverComponents(std::string_view serverURL) {
    const auto components = plintha::URLComponents::parse(serverURL);
    // The scheme has to be checked here because later code dereferences it.
    if (!components || !components->scheme || components->host().empty()) {
        throw ActivityPubError(ActivityPubError::Case::invalidServerURL);
    }
    if (*components->scheme == "https") return *components;
    if (*components->scheme == "http") {
        if (isThisComputer(components->host())) return *components;
        throw ActivityPubError(ActivityPubError::Case::insecureServerURL);
    }
    throw ActivityPubError(ActivityPubError::Case::invalidServerURL);
}

std::string fromHandle(std::string_view handle) {
    if (handle.starts_with('@')) handle.remove_prefix(1);
    const auto pieces = nonEmptyPieces(handle, '@');
    // A user and a server are both required: "@mastodon.social" leaves a single piece and is
    // refused.
    if (pieces.size() < 2) throw ActivityPubError(ActivityPubError::Case::invalidHandle);
    auto url = "https://" + std::string(pieces.back());
    const auto components = plintha::URLComponents::parse(url);
    if (!components || components->host().empty())
        throw ActivityPubError(ActivityPubError::Case::invalidHandle);
    return url;
}

} // namespace

std::string parseServerInput(std::string_view input) {
    const auto text = trimmingBlanksAndTabs(input);
    // The "@" is looked for first, so an address with one anywhere, even in its path, is treated
    // as a handle.
    if (text.find('@') != std::string_view::npos) return fromHandle(text);
    auto url = text.starts_with("http") ? std::string(text) : "https://" + std::string(text);
    serverComponents(url);
    return url;
}

std::string activityPubEndpoint(std::string_view serverURL, std::string_view path) {
    const auto components = serverComponents(serverURL);
    auto base = components.path;
    while (base.ends_with('/'))
        base.pop_back();
    // The authority is used and not the host, as it keeps the port.
    return *components.scheme + "://" + *components.authority + base + std::string(path);
}

} // namespace orvell
