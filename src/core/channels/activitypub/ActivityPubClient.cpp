/*
 * Supplies the two forms of ActivityPubClient: one passes its operations on to an ActivityPubAPI,
 * the other answers from fixed values without a network. Callers see only the struct of functions,
 * so a test can swap the whole client or a single operation.
 */
#include "core/channels/activitypub/ActivityPubClient.h"

#include "core/channels/activitypub/ActivityPubAPI.h"
#include "core/channels/activitypub/ActivityPubServer.h"

#include <memory>
#include <utility>

namespace orvell {

// Each lambda that uses `api` holds its own shared pointer, so the API lives as long as any copy
// of the client or of one of those functions. Parsing needs no API and captures nothing.
ActivityPubClient ActivityPubClient::forwardingTo(std::shared_ptr<ActivityPubAPI> api) {
    // The `orvell::` qualifier is needed: inside this member function the bare name would find the
    // struct's own parseServerInput field instead of the free function.
    return {
        .parseServerInput = [](const std::string& input) { return orvell::parseServerInput(input); },
        .startOAuth = [api](const std::string& serverURL,
                            std::stop_token stop) { return api->startOAuth(serverURL, std::move(stop)); },
        .completeOAuth =
            [api](const ActivityPubPendingLogin& login, const std::string& callbackURL,
                  std::stop_token stop) { return api->completeOAuth(login, callbackURL, std::move(stop)); },
        .verifyCredentials =
            [api](const std::string& serverURL, const std::string& accessToken, std::stop_token stop) {
                return api->verifyCredentials(serverURL, accessToken, std::move(stop));
            },
        .statusCharacterLimit =
            [api](const std::string& serverURL, const std::string& accessToken, std::stop_token stop) {
                return api->statusCharacterLimit(serverURL, accessToken, std::move(stop));
            },
        .publishPost =
            [api](const std::string& serverURL, const std::string& accessToken, const std::string& text,
                  ActivityPubPostVisibility visibility, const std::string& idempotencyKey,
                  std::stop_token stop) {
                return api->publishPost(serverURL, accessToken, text, visibility, idempotencyKey,
                                        std::move(stop));
            },
    };
}

ActivityPubClient ActivityPubClientKey::liveValue() {
    // Created once, on the first call, even when several threads arrive together. The copies
    // returned share the one ActivityPubAPI.
    static const auto client = ActivityPubClient::forwardingTo(std::make_shared<ActivityPubAPI>());
    return client;
}

ActivityPubClient ActivityPubClientKey::testValue() {
    // Static, so the lambda below can use it without a capture and it is still there when the
    // lambda runs after this function has returned.
    static constexpr auto server = "https://mastodon.example";
    // These functions ignore their stop tokens and report no ActivityPubError; a test that needs a
    // failure replaces the function concerned.
    return {
        .parseServerInput = [](const std::string&) { return std::string(server); },
        .startOAuth =
            [](const std::string& serverURL, std::stop_token) {
                return ActivityPubPendingLogin{.serverURL = serverURL,
                                               .clientID = "test-client",
                                               .clientSecret = "test-secret",
                                               .redirectURI = std::string(ActivityPubAPI::redirectURI),
                                               .state = "test-state",
                                               .authorizationURL = serverURL + "/oauth"};
            },
        .completeOAuth = [](const ActivityPubPendingLogin&, const std::string&,
                            std::stop_token) { return std::string("test-access-token"); },
        .verifyCredentials = [](const std::string&, const std::string&,
                                std::stop_token) { return std::string("testuser"); },
        .statusCharacterLimit = [](const std::string&, const std::string&,
                                   std::stop_token) { return ActivityPubAPI::defaultStatusCharacterLimit; },
        .publishPost = [](const std::string&, const std::string&, const std::string&,
                          ActivityPubPostVisibility, const std::string&,
                          std::stop_token) { return std::string("12345"); },
    };
}

} // namespace orvell
