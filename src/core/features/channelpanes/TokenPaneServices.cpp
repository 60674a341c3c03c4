/*
 * Builds the descriptions with which the token pane handles its four kinds of server. The check in
 * each takes its client from the dependencies when it runs, hands over the token and turns the
 * answer into a TokenAccount; an error thrown by the client passes through to the caller. The two
 * kinds that run at a configurable address also pass on the instance's "baseURL". What else
 * differs is whether a DID is kept and whether the pane itself asks for the address.
 */
#include "core/features/channelpanes/TokenPaneServices.h"

#include "core/channels/listenbrainz/LBCompatible1Client.h"
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/listenbrainz/ListenBrainzError.h"
#include "core/channels/rocksky/CustomRockskyClient.h"
#include "core/channels/rocksky/RockskyClient.h"
#include "core/channels/rocksky/RockskyError.h"
#include "platform/l10n/Localized.h"

#include <string>

namespace orvell {

namespace {

// Gives an empty string when the key is absent and passes a blank value on unchanged, so callers
// must treat both as no address.
std::string baseURL(const ChannelInstance& instance) {
    const auto found = instance.config.find("baseURL");
    return found == instance.config.end() ? std::string() : found->second;
}

// Wraps the error without throwing it, so the caller decides when to rethrow.
std::exception_ptr listenBrainzNotAuthenticated() {
    return std::make_exception_ptr(ListenBrainzError(ListenBrainzError::Case::notAuthenticated));
}

std::exception_ptr rockskyError(RockskyError::Case errorCase) {
    return std::make_exception_ptr(RockskyError(errorCase));
}

} // namespace

// The client answers with a name only, so `did` stays empty and keepsDID keeps its default of
// false.
TokenPaneService listenBrainzTokenService() {
    return {.check =
                [](const std::string& token, const ChannelInstance&, std::stop_token stop) {
                    return TokenAccount{
                        platform::dependency<ListenBrainzClientKey>().validateToken(token, stop)};
                },
            .notAuthenticated = listenBrainzNotAuthenticated};
}

// Sets no missingAddress, so an empty address goes on to validateToken instead of being caught by
// the pane.
TokenPaneService lbCompatibleTokenService() {
    return {.check =
                [](const std::string& token, const ChannelInstance& instance, std::stop_token stop) {
                    return TokenAccount{platform::dependency<LBCompatible1ClientKey>().validateToken(
                        token, baseURL(instance), stop)};
                },
            .notAuthenticated = listenBrainzNotAuthenticated};
}

TokenPaneService rockskyTokenService() {
    return {.check =
                [](const std::string& token, const ChannelInstance&, std::stop_token stop) {
                    // Held in a local so that both the name and the DID can be moved out of one
                    // answer.
                    auto user = platform::dependency<RockskyClientKey>().validateToken(token, stop);
                    return TokenAccount{std::move(user.username), std::move(user.did)};
                },
            .keepsDID = true,
            .notAuthenticated = [] { return rockskyError(RockskyError::Case::notAuthenticated); }};
}

// Combines the DID handling of Rocksky with a configurable address. The two texts are localized
// when this function is called and stay fixed in the returned service, while the verify error is
// created on demand.
TokenPaneService customRockskyTokenService() {
    return {.check =
                [](const std::string& token, const ChannelInstance& instance, std::stop_token stop) {
                    auto user = platform::dependency<CustomRockskyClientKey>().validateToken(
                        token, baseURL(instance), stop);
                    return TokenAccount{std::move(user.username), std::move(user.did)};
                },
            .keepsDID = true,
            .notAuthenticated = [] { return rockskyError(RockskyError::Case::notAuthenticated); },
            .missingAddress =
                TokenPaneService::MissingAddress{
                    .beforeSave = platform::localized(
                        "channel.customRocksky.baseURL.required", "Configure the base URL first",
                        "Shown beside Save Key of a custom Rocksky server while "
                        "its scrobbling address is empty."),
                    .beforeTest = platform::localized(
                        "channel.customRocksky.baseURL.missing", "Base URL is not configured",
                        "Shown after Test Connection of a custom Rocksky server "
                        "while its scrobbling address is empty."),
                    .verifyError = [] { return rockskyError(RockskyError::Case::notConfigured); }}};
}

} // namespace orvell
