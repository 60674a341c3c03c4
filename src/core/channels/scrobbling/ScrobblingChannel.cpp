/*
 * Small helpers for scrobbling channels that read credentials, configuration values and
 * enrichments and report failed writes. The lookups answer a missing value with nothing or a null
 * pointer instead of throwing, so a caller must test the result before using it.
 */
#include "core/channels/scrobbling/ScrobblingChannel.h"

#include "core/channels/scrobbling/KeychainCredentials.h"
#include "plintha/strings/StringExtensions.h"

namespace orvell {

std::string listenLogPrefix(const TrackWithContext& listen) {
    return "[" + listen.listen.id.toString() + "] ";
}

// No keychain, a missing entry and an unreadable one all give the same empty result, so the caller
// cannot tell them apart.
std::optional<std::string> credential(const std::optional<ChannelKeychain>& keychain,
                                      const std::string& key) {
    if (!keychain) return std::nullopt;
    return readCredential(*keychain, key);
}

std::optional<std::string> configValue(const ChannelInstance::Configuration& config, const std::string& key) {
    const auto found = config.find(key);
    if (found == config.end()) return std::nullopt;
    // A key stored with an empty value still counts as present.
    return found->second;
}

std::optional<std::string> usableBaseURL(const ChannelInstance::Configuration& config) {
    auto baseURL = configValue(config, "baseURL");
    // Blankness is only tested; a usable address is returned untrimmed.
    if (!baseURL || plintha::isBlank(*baseURL)) return std::nullopt;
    return baseURL;
}

// The pointer leads into the listen's own map, so it must not outlive the listen or be taken from
// a temporary one.
const ServiceEnrichment* enrichment(const TrackWithContext& listen, ChannelType service) {
    const auto found = listen.enrichments.find(service);
    return found == listen.enrichments.end() ? nullptr : &found->second;
}

void reportWriteFailure(plintha::ErrorHandler& errorHandler, const std::exception& error, ChannelType channel,
                        const std::string& baseURL, const TrackWithContext& listen) {
    errorHandler.handle(error, {{"channel", std::string(rawValue(channel))},
                                {"baseURL", baseURL},
                                {"listenID", listen.listen.id.toString()}});
}

} // namespace orvell
