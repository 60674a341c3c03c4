#pragma once

#include "core/channels/bluesky/ATProtoAPI.h"
#include "core/channels/bluesky/BlueskyError.h"
#include "core/channels/bluesky/BlueskyLinkCards.h"
#include "core/channels/bluesky/BlueskySession.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "platform/dependencies/DateGenerator.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// Where Bluesky lives: the default service, which resolves handles and signs in accounts whose
// PDS cannot be found, and the directory of "did:plc:" DID documents. Scheme and host only.
struct BlueskyHosts {
    std::string service;
    std::string didDirectory;

    // The settings "blueskyServiceOrigin" and "blueskyDIDDirectoryOrigin", each else the public host.
    static BlueskyHosts configured();
};

// Signing in to Bluesky, checking the stored session and posting. Every operation may run on any
// thread and fails with BlueskyError only; the stop token cancels its requests.
struct BlueskyClient {
    // Signs in at the account's own PDS. Writes nothing: the caller keeps the session.
    std::function<BlueskySession(const std::string& handle, const std::string& appPassword,
                                 std::stop_token stop)>
        login;
    // The stored session, confirmed by the PDS at `serviceURL`; an expired access token is renewed
    // with the refresh token first, and the renewed tokens are stored.
    std::function<ValidatedBlueskySession(const std::string& serviceURL, std::stop_token stop)> getSession;
    // The stored account's handle, after a session check.
    std::function<std::string(std::stop_token stop)> verifyCredentials;
    // Posts `text` as the stored account, with its mentions, links and tags marked and a card for
    // its first link when the page can be read; returns the new record's at:// URI.
    std::function<std::string(const std::string& text, std::stop_token stop)> createPost;
};

// What the live client works with. `keychain` is the store whose account it signs in with.
struct BlueskyClientEnvironment {
    std::shared_ptr<ATProtoAPI> api;
    BlueskyHosts hosts;
    ChannelKeychain keychain;
    std::shared_ptr<BlueskyLinkCards> linkCards;
    platform::DateGenerator date;
};

BlueskyClient liveBlueskyClient(BlueskyClientEnvironment environment);

// Live: the configured hosts, the store of the instance "bluesky", link cards from public
// addresses only. Test: fixed answers without a request.
struct BlueskyClientKey {
    using Value = BlueskyClient;
    static Value liveValue();
    static Value testValue();

    static constexpr std::string_view testHandle = "test.bsky.social";
    static constexpr std::string_view testPostURI = "at://did:plc:test/app.bsky.feed.post/abc123";
};

// The PDS of `handle`: the default service resolves it to a DID, whose document in the directory
// names the PDS. Nothing when any step fails, or the PDS is not an https address (loopback ones
// excepted), since the app password would go there.
std::optional<std::string> resolvePDS(const ATProtoAPI& api, const BlueskyHosts& hosts,
                                      const std::string& handle, std::stop_token stop);

// Whether the app password and tokens may go to the PDS at `url`: over TLS, or over plain HTTP to
// this computer only (a local PDS, and the tests' stand-in).
bool isAcceptablePDS(const std::string& url);

// `fetcher`'s session; a networkError is tried once more at once, with a log line.
ValidatedBlueskySession getSessionWithNetworkRetry(
    const std::string& serviceURL, std::stop_token stop,
    const std::function<ValidatedBlueskySession(const std::string&, std::stop_token)>& fetcher);

// A failed sign-in: refused credentials (400, 401, 403) are loginFailed with the server's
// message, 429 is rateLimited, anything else networkError.
BlueskyError mapLoginError(const std::exception& error);
// A failed session check: a BlueskyError stays as it is, a refused token (401, 403, or the
// errors "ExpiredToken" and "InvalidToken" under any status) is tokenExpired, 429 is
// rateLimited, anything else networkError.
BlueskyError mapSessionError(const std::exception& error);

// `handle` without one leading "@", as people often type it.
std::string withoutLeadingAt(const std::string& handle);

// A UTC time as RFC 3339 with milliseconds and "Z": "2024-03-01T12:00:00.000Z".
std::string rfc3339Timestamp(platform::Date date);

} // namespace orvell
