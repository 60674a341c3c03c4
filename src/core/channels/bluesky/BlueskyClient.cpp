/*
 * Signs in to Bluesky, keeps the session usable and publishes posts with facets and a link card.
 * The work is done by one client object that the function members of BlueskyClient share. Login
 * only returns a session; the caller has to store it, because the other operations read the
 * service URL and tokens from the keychain. A post checks the session first, renewing a refused
 * access token, then builds the record and creates it. Failures of the session and record requests
 * are turned into BlueskyError, whose case tells callers whether to retry, sign in again or give
 * up.
 */
#include "core/channels/bluesky/BlueskyClient.h"

#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/bluesky/RichTextFacets.h"
#include "core/channels/http/HttpSession.h"
#include "core/channels/scrobbling/KeychainCredentials.h"
#include "core/database/ServiceOrigin.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/IpAddress.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/strings/UnicodeText.h"
#include "plintha/urls/URLComponents.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <utility>
#include <vector>

namespace orvell {

namespace {

using nlohmann::json;

constexpr std::string_view category = "BlueskyClient";
// Serves both as the record's "$type" and as the collection it is created in, which have to agree.
constexpr std::string_view postCollection = "app.bsky.feed.post";

// "localhost" or a loopback address, bracketed when it is an IPv6 one; a name that merely starts
// with "127." is someone else's server.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    // Brackets belong to the URL form of an IPv6 address and are removed before parsing: "[::1]"
    // is parsed as "::1".
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    const auto address = platform::IpAddress::parse(bracketed ? host.substr(1, host.size() - 2) : host);
    return address && address->isLoopback();
}

// The server refused the token itself rather than the request.
bool isRefusedToken(const XrpcError& error) {
    // The status alone is not enough, since an expired token can be reported with status 400 and
    // the name "ExpiredToken".
    return error.status() == 401 || error.error() == "ExpiredToken" || error.error() == "InvalidToken";
}

// Holds no session of its own. Tokens are read from the keychain on each use, so a new sign-in or
// a renewal takes effect with the next call.
class LiveBlueskyClient {
public:
    explicit LiveBlueskyClient(BlueskyClientEnvironment environment) : environment_(std::move(environment)) {}

    BlueskySession login(const std::string& typedHandle, const std::string& appPassword,
                         const std::stop_token& stop) const {
        const auto handle = withoutLeadingAt(typedHandle);
        // A handle that cannot be resolved does not stop the login; the configured service is
        // asked instead.
        const auto pds = resolvePDS(*environment_.api, environment_.hosts, handle, stop)
                             .value_or(environment_.hosts.service);
        ATProtoSession session;
        try {
            session = environment_.api->createSession(pds, handle, appPassword, stop);
        } catch (const std::exception& error) {
            throw mapLoginError(error);
        }
        // The server named in the login answer takes precedence over the one resolved beforehand,
        // but only if it is acceptable, because later requests send the tokens there. Otherwise
        // the session stays with the server that accepted the password.
        const auto serviceURL =
            session.pdsEndpoint && isAcceptablePDS(*session.pdsEndpoint) ? *session.pdsEndpoint : pds;
        return {.accessToken = std::move(session.accessJwt),
                .refreshToken = std::move(session.refreshJwt),
                .handle = std::move(session.handle),
                .did = std::move(session.did),
                .serviceURL = serviceURL};
    }

    // Asks the service whether it still takes the stored access token, and renews the session once
    // if it does not. The returned token is the one that worked, which may be newer than the one
    // read at the start, so callers should use it for their next request.
    ValidatedBlueskySession getSession(const std::string& serviceURL, const std::stop_token& stop) const {
        auto accessToken = storedItem("accessToken", BlueskyError::Case::notAuthenticated);
        ATProtoSessionInfo info;
        try {
            info = environment_.api->getSession(serviceURL, accessToken, stop);
        } catch (const XrpcError& error) {
            // Only a refused token is worth a renewal; a rate limit or server error would meet the
            // new token as well.
            if (!isRefusedToken(error)) throw mapSessionError(error);
            // An exception thrown from this handler is not caught by the handler below it, so the
            // BlueskyError of a failed renewal leaves unchanged.
            accessToken = renewedAccessToken(serviceURL, stop);
            try {
                info = environment_.api->getSession(serviceURL, accessToken, stop);
            } catch (const std::exception& retryError) {
                // A second refusal is mapped to tokenExpired and not renewed again, which keeps
                // this from looping.
                throw mapSessionError(retryError);
            }
        } catch (const std::exception& error) {
            throw mapSessionError(error);
        }
        return {.handle = std::move(info.handle),
                .did = std::move(info.did),
                .serviceURL = serviceURL,
                .accessToken = std::move(accessToken)};
    }

    std::string verifyCredentials(const std::stop_token& stop) const {
        // Returns the handle the server reports, which can differ from the stored one.
        return checkedSession(storedServiceURL(), stop).handle;
    }

    std::string createPost(const std::string& text, const std::stop_token& stop) const {
        const auto serviceURL = storedServiceURL();
        // Tested before any request: nlohmann::json throws when it serializes invalid UTF-8, and
        // facet positions are byte offsets into this text.
        if (!plintha::isValidUTF8(text)) throw BlueskyError::postFailed("The text is not UTF-8");
        // Renewal happens here, before the record is built, so the image upload and createRecord
        // both use a token the service has just accepted. The DID also comes from this answer and
        // not from the keychain.
        const auto session = checkedSession(serviceURL, stop);

        json record{{"$type", postCollection},
                    {"text", text},
                    {"createdAt", rfc3339Timestamp(environment_.date.now())}};
        // Without facets the key is left out entirely.
        if (auto facets = facetsJSON(text, serviceURL, stop); !facets.empty())
            record["facets"] = std::move(facets);
        if (auto embed = linkCardEmbed(text, session, stop)) record["embed"] = std::move(*embed);

        try {
            return environment_.api
                ->createRecord(serviceURL, session.accessToken, session.did, std::string(postCollection),
                               record, stop)
                .uri;
        } catch (const XrpcError& error) {
            // No renewal is tried at this stage; tokenExpired leaves it to the caller to sign in
            // again and repeat the post.
            if (isRefusedToken(error)) throw BlueskyError(BlueskyError::Case::tokenExpired);
            if (error.status() == 429) throw BlueskyError(BlueskyError::Case::rateLimited);
            throw BlueskyError::postFailed(error.what());
        } catch (const std::exception& error) {
            // Not retried here: after a lost connection the record may already exist, and a second
            // request could publish it twice.
            throw BlueskyError::networkError(error);
        }
    }

private:
    // The caller chooses what a missing item means: without a service URL or access token there is
    // no account, while without a refresh token the session merely cannot be renewed.
    std::string storedItem(const char* key, BlueskyError::Case whenMissing) const {
        auto value = readCredential(environment_.keychain, key);
        if (!value) throw BlueskyError(whenMissing);
        return std::move(*value);
    }

    std::string storedServiceURL() const {
        return storedItem("serviceURL", BlueskyError::Case::notAuthenticated);
    }

    // Each attempt runs the whole of getSession(), which reads the access token afresh. If the
    // first attempt renews the session and then loses the connection, the second starts with the
    // token just stored.
    ValidatedBlueskySession checkedSession(const std::string& serviceURL, const std::stop_token& stop) const {
        return getSessionWithNetworkRetry(
            serviceURL, stop,
            [this](const std::string& url, std::stop_token token) { return getSession(url, token); });
    }

    // Renews the session with the stored refresh token and stores the new pair; the refresh token
    // is single-use, so the old pair is worthless afterwards.
    std::string renewedAccessToken(const std::string& serviceURL, const std::stop_token& stop) const {
        const auto refreshToken = storedItem("refreshToken", BlueskyError::Case::tokenExpired);
        ATProtoSession renewed;
        try {
            renewed = environment_.api->refreshSession(serviceURL, refreshToken, stop);
        } catch (const std::exception& error) {
            throw mapSessionError(error);
        }
        // A keychain failure is only logged, because the new access token is already valid and the
        // current call can finish with it.
        try {
            environment_.keychain.set(renewed.accessJwt, "accessToken");
            environment_.keychain.set(renewed.refreshJwt, "refreshToken");
            plintha::log(category, "Session renewed with the refresh token");
        } catch (const std::exception& error) {
            plintha::logError(category, error, "Renewed session could not be stored");
        }
        return std::move(renewed.accessJwt);
    }

    // The facets of the text; a mention whose handle does not resolve to a DID is left plain.
    json facetsJSON(const std::string& text, const std::string& serviceURL,
                    const std::stop_token& stop) const {
        json facets = json::array();
        for (const auto& facet : detectFacets(text)) {
            json feature;
            if (const auto* mention = std::get_if<RichTextMention>(&facet.feature)) {
                try {
                    feature = {{"$type", "app.bsky.richtext.facet#mention"},
                               {"did", environment_.api->resolveHandle(serviceURL, mention->handle, stop)}};
                } catch (const std::exception& error) {
                    // Skipping the facet keeps an unknown handle from blocking the post; the text
                    // itself is unchanged.
                    plintha::log(category, "Mention of " + mention->handle + " left plain: " + error.what());
                    continue;
                }
            } else if (const auto* link = std::get_if<RichTextLink>(&facet.feature)) {
                feature = {{"$type", "app.bsky.richtext.facet#link"}, {"uri", link->uri}};
            } else {
                // std::get throws for any other alternative, so this branch relies on a tag being
                // the only kind left. A new kind of feature needs its own branch above.
                feature = {{"$type", "app.bsky.richtext.facet#tag"},
                           {"tag", std::get<RichTextTag>(facet.feature).tag}};
            }
            // AT Protocol counts these positions in UTF-8 bytes, not characters: after "🎵 " the
            // next facet starts at 5.
            facets.push_back({{"$type", "app.bsky.richtext.facet"},
                              {"index", {{"byteStart", facet.byteStart}, {"byteEnd", facet.byteEnd}}},
                              {"features", json::array({std::move(feature)})}});
        }
        return facets;
    }

    // The card of the text's first link, with the page's image uploaded as its thumbnail when it
    // can be had. The lexicon requires a title and a description, so missing ones are empty.
    std::optional<json> linkCardEmbed(const std::string& text, const ValidatedBlueskySession& session,
                                      const std::stop_token& stop) const {
        // Without a card source the record simply has no embed.
        const auto source = environment_.linkCards->fetchLinkEmbed(text, stop);
        if (!source) return std::nullopt;
        json external{{"uri", source->url},
                      {"title", source->openGraph.title().value_or("")},
                      {"description", source->openGraph.description().value_or("")}};
        // The secure address is preferred, and the plain one is used only when the page gives no
        // other.
        auto imageURL = source->openGraph.imageSecureURL();
        if (!imageURL) imageURL = source->openGraph.imageURL();
        if (imageURL) {
            if (const auto image = environment_.linkCards->fetchImage(*imageURL, stop)) {
                try {
                    // The right side of an assignment is evaluated first, so when the upload
                    // throws, no empty "thumb" entry is left in the card.
                    external["thumb"] = environment_.api->uploadBlob(session.serviceURL, session.accessToken,
                                                                     image->bytes, image->mimeType, stop);
                } catch (const std::exception& error) {
                    // The card is still posted, just without its image.
                    plintha::log(category, std::string("Card image upload failed: ") + error.what());
                }
            }
        }
        return json{{"$type", "app.bsky.embed.external"}, {"external", std::move(external)}};
    }

    BlueskyClientEnvironment environment_;
};

} // namespace

BlueskyHosts BlueskyHosts::configured() {
    return {.service = trimmingTrailingSlashes(serviceOrigin("blueskyServiceOrigin", "https://bsky.social")),
            .didDirectory =
                trimmingTrailingSlashes(serviceOrigin("blueskyDIDDirectoryOrigin", "https://plc.directory"))};
}

BlueskyClient liveBlueskyClient(BlueskyClientEnvironment environment) {
    // Each function holds a share of this object, so copies of the returned client use the same
    // one and it lives until the last of them is gone.
    const auto client = std::make_shared<const LiveBlueskyClient>(std::move(environment));
    return {
        .login = [client](const std::string& handle, const std::string& appPassword,
                          std::stop_token stop) { return client->login(handle, appPassword, stop); },
        .getSession = [client](const std::string& serviceURL,
                               std::stop_token stop) { return client->getSession(serviceURL, stop); },
        .verifyCredentials = [client](std::stop_token stop) { return client->verifyCredentials(stop); },
        .createPost = [client](const std::string& text,
                               std::stop_token stop) { return client->createPost(text, stop); },
    };
}

BlueskyClient BlueskyClientKey::liveValue() {
    // Built on the first call and kept for the rest of the process, so the hosts and the date
    // generator are those in force at that moment. The keychain belongs to the instance "bluesky",
    // so this client serves that one account. Link cards get a filter that accepts public
    // addresses only, as the links come from the text of a post.
    static const auto client = liveBlueskyClient({
        .api = std::make_shared<ATProtoAPI>(makeHTTPSession(defaultRequestTimeout)),
        .hosts = BlueskyHosts::configured(),
        .keychain = ChannelKeychain(ChannelInstanceID{"bluesky"}),
        .linkCards = std::make_shared<BlueskyLinkCards>(
            std::make_shared<platform::CurlHttpClient>(),
            [](const platform::IpAddress& address) { return address.isPublic(); }),
        .date = platform::dependency<platform::DateGeneratorKey>(),
    });
    return client;
}

// Fixed answers without network or keychain. getSession returns the service URL it was given, so a
// caller can check which one it passed.
BlueskyClient BlueskyClientKey::testValue() {
    const std::string handle(testHandle);
    return {
        .login =
            [handle](const std::string&, const std::string&, std::stop_token) {
                return BlueskySession{.accessToken = "test-access-token",
                                      .refreshToken = "test-refresh-token",
                                      .handle = handle,
                                      .did = "did:plc:test123",
                                      .serviceURL = "https://bsky.social"};
            },
        .getSession =
            [handle](const std::string& serviceURL, std::stop_token) {
                return ValidatedBlueskySession{.handle = handle,
                                               .did = "did:plc:test123",
                                               .serviceURL = serviceURL,
                                               .accessToken = "test-access-token"};
            },
        .verifyCredentials = [handle](std::stop_token) { return handle; },
        .createPost = [](const std::string&, std::stop_token) { return std::string(testPostURI); },
    };
}

// Passwords and tokens are sent to this server, so plain http is accepted only for the local
// machine, where the traffic does not leave it.
bool isAcceptablePDS(const std::string& url) {
    const auto components = plintha::URLComponents::parse(url);
    if (!components || !components->scheme || components->host().empty()) return false;
    // URL schemes ignore case, so "HTTPS" has to pass as well.
    const auto scheme = plintha::lowercased(*components->scheme);
    return scheme == "https" || (scheme == "http" && isLoopbackHost(components->host()));
}

std::optional<std::string> resolvePDS(const ATProtoAPI& api, const BlueskyHosts& hosts,
                                      const std::string& handle, std::stop_token stop) {
    // Goes from handle to DID through the configured service, then from DID to its document in the
    // directory, which names the server. A failure at any step, or an endpoint that is not
    // acceptable, gives nothing, and the login falls back to the configured service.
    try {
        const auto did = api.resolveHandle(hosts.service, handle, stop);
        auto endpoint = ATProtoAPI::pdsEndpoint(api.didDocument(hosts.didDirectory, did, stop));
        if (!endpoint || !isAcceptablePDS(*endpoint)) return std::nullopt;
        return endpoint;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ValidatedBlueskySession getSessionWithNetworkRetry(
    const std::string& serviceURL, std::stop_token stop,
    const std::function<ValidatedBlueskySession(const std::string&, std::stop_token)>& fetcher) {
    try {
        return fetcher(serviceURL, stop);
    } catch (const BlueskyError& error) {
        // Other cases, such as tokenExpired or rateLimited, are answers from the service that an
        // immediate repeat would not change.
        if (error.errorCase() != BlueskyError::Case::networkError) throw;
        plintha::log(category,
                     std::string("getSession failed with transient network error, retrying once: ") +
                         error.what());
    }
    // Outside the try block, so an error of the second attempt goes to the caller and the fetcher
    // runs at most twice.
    return fetcher(serviceURL, stop);
}

BlueskyError mapLoginError(const std::exception& error) {
    if (const auto* xrpc = dynamic_cast<const XrpcError*>(&error)) {
        // These statuses mean the sign-in itself was turned down, so the server's message is
        // passed on. Others except 429, such as 500, fall through to networkError, which does not
        // blame the password.
        if (xrpc->status() == 400 || xrpc->status() == 401 || xrpc->status() == 403)
            return BlueskyError::loginFailed(xrpc->message());
        if (xrpc->status() == 429) return BlueskyError(BlueskyError::Case::rateLimited);
    }
    return BlueskyError::networkError(error);
}

BlueskyError mapSessionError(const std::exception& error) {
    // Errors already translated keep their case; without this line they would end up as
    // networkError.
    if (const auto* bluesky = dynamic_cast<const BlueskyError*>(&error)) return *bluesky;
    if (const auto* xrpc = dynamic_cast<const XrpcError*>(&error)) {
        // A 403 ends the session here although isRefusedToken() does not count it, so getSession()
        // reports tokenExpired for it without trying a renewal.
        if (isRefusedToken(*xrpc) || xrpc->status() == 403)
            return BlueskyError(BlueskyError::Case::tokenExpired);
        if (xrpc->status() == 429) return BlueskyError(BlueskyError::Case::rateLimited);
        // A status such as 500 continues to networkError, which getSessionWithNetworkRetry() then
        // tries once more.
        plintha::log(category, std::string("mapSessionError default branch: ") + xrpc->what());
    }
    return BlueskyError::networkError(error);
}

std::string withoutLeadingAt(const std::string& handle) {
    // Removes a single "@" only: "@@alice" becomes "@alice".
    return handle.starts_with('@') ? handle.substr(1) : handle;
}

std::string rfc3339Timestamp(platform::Date date) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // Integer division rounds towards zero, so a time before 1970 with a partial second has to
    // move one second back. For -1 ms this gives second -1, and the fraction below becomes 999,
    // hence 1969-12-31T23:59:59.999Z; 1500 ms gives second 1 and fraction 500.
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
    const auto fraction = ((milliseconds % 1000) + 1000) % 1000;
    std::tm utc{};
    // Converts to UTC whatever the local time zone, which the closing "Z" promises, and writes to
    // the local struct instead of a shared buffer.
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
}

} // namespace orvell
