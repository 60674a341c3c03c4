/*
 * Exercises the Bluesky client end to end against a local HTTP server that plays the default
 * service, the DID directory and the account's PDS at once. The fixture ties a test keychain, that
 * server and a client together; a test signs in, stores the session, queues failures or serves
 * pages, and then looks at what the server received. Posting and session checks read the account
 * from the keychain, so tests of them call signIn() first, except the one about a missing account.
 * A failure queued with failNext is used up by one request to that method, which is how the retry
 * tests count attempts.
 */
#include "core/channels/bluesky/BlueskyClient.h"

#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "core/channels/bluesky/testing/BlueskyTestServer.h"
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/ServiceClientTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Level = platform::SystemLogLevel;

// Reduces a thrown BlueskyError to its case, for tests where the message does not matter. When
// failureOf reports no error the result is empty, which equals no case, so an operation that
// unexpectedly succeeds fails the comparison.
template <class Operation>
std::optional<BlueskyError::Case> failure(Operation&& operation) {
    const auto error = failureOf<BlueskyError>(std::forward<Operation>(operation));
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

class BlueskyClientTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the keychain comes from the environment,
    // and the client needs both the server and the keychain, so neither may move above what it
    // uses.
    ChannelTestEnvironment environment;
    BlueskyTestServer pds;
    ChannelKeychain keychain = environment.instanceKeychain("bluesky");

    BlueskyClient client = pds.client(keychain);

    // Signs in and keeps the session as the login feature does.
    void signIn() {
        // login only returns the session. Without the store call below, createPost and
        // verifyCredentials would find no account and fail with notAuthenticated.
        const auto session = client.login(BlueskyTestServer::handle, BlueskyTestServer::appPassword, {});
        BlueskyKeychainClient::live(keychain).store(session.accessToken, session.refreshToken, session.handle,
                                                    session.did, session.serviceURL,
                                                    BlueskyTestServer::appPassword);
    }

    // The handler runs when a request arrives, after this function has returned, so it captures
    // its own copy of the HTML rather than a reference.
    void servePage(const std::string& path, const std::string& html) {
        pds.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        });
    }

    void serveImage(const std::string& path, const std::string& bytes, const std::string& type) {
        pds.server().Get(path, [bytes, type](const httplib::Request&, httplib::Response& response) {
            response.set_content(bytes, type);
        });
    }

    // The plain title is "Doc" while og:title is the argument, so a card showing the argument
    // proves that the Open Graph title was taken. The image path is appended directly to the base
    // URL and must start with a slash.
    std::string page(const std::string& title, const std::string& imagePath) const {
        return R"(<html><head><title>Doc</title><meta property="og:title" content=")" + title +
               R"("><meta property="og:description" content="About it"><meta property="og:image" content=")" +
               pds.baseUrl() + imagePath + R"("></head></html>)";
    }
};

TEST(BlueskyPDS, theAppPasswordGoesOnlyOverTLSOrToThisComputer) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"https://pds.example", true},      {"HTTPS://pds.example", true},
        {"http://127.0.0.1:2583", true},    {"http://localhost:2583", true},
        {"http://[::1]:2583", true},        {"http://pds.example", false},
        {"http://127.evil.example", false}, {"http://10.0.0.5", false},
        {"ftp://pds.example", false},       {"not a url", false},
    };
    for (const auto& [url, acceptable] : cases)
        EXPECT_EQ(isAcceptablePDS(url), acceptable) << url;
}

TEST_F(BlueskyClientTest, theServiceHostsAreSettingsWithThePublicOnesAsDefaults) {
    // The defaults have to be checked before the settings are written below, since configured()
    // reads the settings again on each call.
    EXPECT_EQ(BlueskyHosts::configured().service, "https://bsky.social");
    EXPECT_EQ(BlueskyHosts::configured().didDirectory, "https://plc.directory");
    // The trailing slash must be gone from the configured origin, so that a path beginning with a
    // slash can be appended without doubling it.
    environment.settings().set("blueskyServiceOrigin", std::string("https://pds.example/"));
    environment.settings().set("blueskyDIDDirectoryOrigin", std::string("http://127.0.0.1:8080"));
    EXPECT_EQ(BlueskyHosts::configured().service, "https://pds.example");
    EXPECT_EQ(BlueskyHosts::configured().didDirectory, "http://127.0.0.1:8080");
}

// Follows the whole sign-in path: handle to DID, DID to its document, document to PDS, then
// createSession there. The typed "@alice.test" has to lose its "@" before the first step, so both
// the resolution query and the sign-in body must carry "alice.test".
TEST_F(BlueskyClientTest, signsInAtThePDSTheHandleResolvesTo) {
    const auto session = client.login("@alice.test", BlueskyTestServer::appPassword, {});

    EXPECT_EQ(session, (BlueskySession{.accessToken = pds.currentAccessToken(),
                                       .refreshToken = pds.currentRefreshToken(),
                                       .handle = "alice.test",
                                       .did = BlueskyTestServer::did,
                                       .serviceURL = pds.baseUrl()}));
    const auto resolutions = pds.requests("com.atproto.identity.resolveHandle");
    ASSERT_EQ(resolutions.size(), 1u);
    EXPECT_EQ(resolutions[0].query.find("handle")->second, "alice.test");
    EXPECT_EQ(pds.requests(std::string("/") + BlueskyTestServer::did).size(), 1u);
    const auto body = json::parse(pds.requests("com.atproto.server.createSession").at(0).body);
    EXPECT_EQ(body["identifier"], "alice.test");
}

TEST_F(BlueskyClientTest, aHandleWithoutAPDSSignsInAtTheDefaultService) {
    // The directory's answer now names no PDS, so sign-in falls back to the default service. That
    // is this same server, hence the same base URL in the session.
    pds.setListsPDS(false);
    const auto session = client.login("alice.test", BlueskyTestServer::appPassword, {});
    EXPECT_EQ(session.serviceURL, pds.baseUrl());
    EXPECT_EQ(pds.requests("com.atproto.server.createSession").size(), 1u);
}

TEST_F(BlueskyClientTest, signInFailuresMapByStatus) {
    // Compares the whole error, not just its case, because the server's own wording must reach the
    // user unchanged.
    EXPECT_EQ(failureOf<BlueskyError>([&] { client.login("alice.test", "wrong", {}); }),
              BlueskyError::loginFailed("Invalid identifier or password"));

    pds.failNext("com.atproto.server.createSession", 429, "RateLimitExceeded", "Too many requests");
    EXPECT_EQ(failure([&] { client.login("alice.test", BlueskyTestServer::appPassword, {}); }),
              BlueskyError::Case::rateLimited);

    pds.failNext("com.atproto.server.createSession", 500, "InternalServerError", "boom");
    EXPECT_EQ(failure([&] { client.login("alice.test", BlueskyTestServer::appPassword, {}); }),
              BlueskyError::Case::networkError);
}

// No signIn() here, so the keychain is empty. The missing account must be noticed before any
// request is made, not through a refusal by the server.
TEST_F(BlueskyClientTest, postingWithoutAStoredAccountSendsNothing) {
    EXPECT_EQ(failure([&] { client.createPost("Hello", {}); }), BlueskyError::Case::notAuthenticated);
    EXPECT_THAT(pds.requests(), IsEmpty());
}

TEST_F(BlueskyClientTest, postsTheTextWithFacetsAndALinkCard) {
    signIn();
    // A mention facet carries a DID, so "@bob.test" can only be marked if the server is able to
    // resolve that handle.
    pds.addAccount("bob.test", "did:plc:bob234567");
    servePage("/song", page("Night Drive", "/cover.png"));
    // The escape ends after "\x89" because "P" is not a hexadecimal digit. The bytes are not a
    // real PNG; the served content type is what marks them as an image.
    serveImage("/cover.png", "\x89PNG fake image", "image/png");
    const auto link = pds.baseUrl() + "/song";
    const auto text = "🎵 Café del Mar — écoute avec @bob.test " + link + " #NowPlaying #Orvell 👍🏽";

    const auto uri = client.createPost(text, {});

    EXPECT_EQ(uri, std::string("at://") + BlueskyTestServer::did + "/app.bsky.feed.post/3k1");
    ASSERT_EQ(pds.records().size(), 1u);
    const auto record = pds.records()[0];
    EXPECT_EQ(record["text"], text);
    // An exact time can only be expected because the client runs on a fixed test clock. It is
    // 1,700,000,000 seconds after the Unix epoch, written with milliseconds.
    EXPECT_EQ(record["createdAt"], "2023-11-14T22:13:20.000Z");
    EXPECT_FALSE(record.contains("langs"));
    // One mention, one link and two tags make four facets, expected below in that order.
    ASSERT_EQ(record["facets"].size(), 4u);
    EXPECT_EQ(record["facets"][0]["features"][0]["did"], "did:plc:bob234567");
    EXPECT_EQ(record["facets"][1]["features"][0]["uri"], link);
    EXPECT_EQ(record["facets"][2]["features"][0]["tag"], "NowPlaying");
    EXPECT_EQ(record["facets"][3]["features"][0]["tag"], "Orvell");
    const auto external = record["embed"]["external"];
    EXPECT_EQ(external["uri"], link);
    EXPECT_EQ(external["title"], "Night Drive");
    EXPECT_EQ(external["description"], "About it");
    EXPECT_EQ(external["thumb"]["ref"]["$link"], "bafkreiblob1");
    // The image must be uploaded with the type and bytes it was served with; the record then
    // refers to the blob the server returned.
    const auto upload = pds.requests("com.atproto.repo.uploadBlob").at(0);
    EXPECT_EQ(upload.headers.value("Content-Type"), "image/png");
    EXPECT_EQ(upload.body, "\x89PNG fake image");
}

TEST_F(BlueskyClientTest, aTextWithoutMentionsLinksOrTagsHasNoFacetsOrCard) {
    signIn();
    client.createPost("Just listening", {});
    ASSERT_EQ(pds.records().size(), 1u);
    EXPECT_FALSE(pds.records()[0].contains("facets"));
    EXPECT_FALSE(pds.records()[0].contains("embed"));
}

// Without a DID there is nothing a mention facet could point to, so it is dropped and the post
// still goes out. The record then has no "facets" key at all, rather than an empty list.
TEST_F(BlueskyClientTest, anUnresolvableMentionStaysPlainText) {
    signIn();
    client.createPost("with @nobody.test", {});
    ASSERT_EQ(pds.records().size(), 1u);
    EXPECT_FALSE(pds.records()[0].contains("facets"));
}

TEST_F(BlueskyClientTest, anExpiredAccessTokenIsRenewedAndThePostGoesOut) {
    signIn();
    // Read before posting, because the renewal stores a new pair of tokens and the request must be
    // shown to have used the old refresh token.
    const auto oldRefresh = pds.currentRefreshToken();
    pds.expireAccessToken();

    client.createPost("After a while", {});

    EXPECT_EQ(pds.records().size(), 1u);
    const auto refreshes = pds.requests("com.atproto.server.refreshSession");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].headers.value("Authorization"), "Bearer " + oldRefresh);
    EXPECT_EQ(keychain.string("accessToken"), pds.currentAccessToken());
    EXPECT_EQ(keychain.string("refreshToken"), pds.currentRefreshToken());
}

TEST_F(BlueskyClientTest, aRefusedRenewalIsAnExpiredSessionForTheChannelToSignInAgain) {
    signIn();
    pds.expireAccessToken();
    // The status is 400, not 401, so it is the error name "ExpiredToken" that has to make this
    // tokenExpired rather than a networkError.
    pds.failNext("com.atproto.server.refreshSession", 400, "ExpiredToken", "Token has been revoked");

    EXPECT_EQ(failure([&] { client.createPost("Later", {}); }), BlueskyError::Case::tokenExpired);
    EXPECT_THAT(pds.records(), IsEmpty());
}

TEST_F(BlueskyClientTest, sessionCheckFailuresMapAndNetworkErrorsAreTriedTwice) {
    signIn();
    // One queued failure: the first check gets 502, the immediate second one succeeds, which gives
    // two requests in total. Signing in makes no getSession request that would add to the count.
    pds.failNext("com.atproto.server.getSession", 502, "", "");
    EXPECT_EQ(client.verifyCredentials({}), "alice.test");
    EXPECT_EQ(pds.requests("com.atproto.server.getSession").size(), 2u);
    // The failure is mapped before the retry is decided, so the mapping's log line comes first.
    // ElementsAre wants exactly these two lines, so this has to run before the next failures add
    // more.
    EXPECT_THAT(environment.logged("BlueskyClient", Level::info),
                ElementsAre(HasSubstr("mapSessionError default branch: "),
                            HasSubstr("getSession failed with transient network error, retrying once: ")));

    // Two failures use up both attempts, so the error now reaches the caller.
    pds.failNext("com.atproto.server.getSession", 500, "", "");
    pds.failNext("com.atproto.server.getSession", 500, "", "");
    EXPECT_EQ(failure([&] { client.verifyCredentials({}); }), BlueskyError::Case::networkError);

    // Only one failure is queued, so a second attempt would have succeeded; getting rateLimited
    // shows that there was none.
    pds.failNext("com.atproto.server.getSession", 429, "RateLimitExceeded", "slow down");
    EXPECT_EQ(failure([&] { client.verifyCredentials({}); }), BlueskyError::Case::rateLimited);

    pds.failNext("com.atproto.server.getSession", 403, "AccountTakedown", "taken down");
    // Earlier steps have already made requests, so the count is taken relative to this point. One
    // more request means a refused token is not tried again.
    const auto before = pds.requests("com.atproto.server.getSession").size();
    EXPECT_EQ(failure([&] { client.verifyCredentials({}); }), BlueskyError::Case::tokenExpired);
    EXPECT_EQ(pds.requests("com.atproto.server.getSession").size(), before + 1);
}

TEST_F(BlueskyClientTest, recordCreationFailuresMapByStatus) {
    signIn();
    struct StatusCase {
        int status;
        const char* error;
        BlueskyError::Case expected;
    };
    // Server errors while creating the record are postFailed, not networkError as in the session
    // check. The 401 row also shows that a refusal leaves the stored account in place, since the
    // rows after it still get as far as createRecord.
    const std::vector<StatusCase> cases{
        {429, "RateLimitExceeded", BlueskyError::Case::rateLimited},
        {400, "InvalidRecord", BlueskyError::Case::postFailed},
        {401, "AuthenticationRequired", BlueskyError::Case::tokenExpired},
        {500, "InternalServerError", BlueskyError::Case::postFailed},
        {503, "", BlueskyError::Case::postFailed},
    };
    for (const auto& [status, error, expected] : cases) {
        pds.failNext("com.atproto.repo.createRecord", status, error, "refused here");
        const auto refused = failureOf<BlueskyError>([&] { client.createPost("One", {}); });
        ASSERT_TRUE(refused) << status;
        EXPECT_EQ(refused->errorCase(), expected) << status;
        // tokenExpired and rateLimited carry no message, so the server's text can only be looked
        // for in postFailed.
        if (expected == BlueskyError::Case::postFailed) {
            EXPECT_THAT(refused->message(), HasSubstr("refused here"));
        }
    }
    EXPECT_THAT(pds.records(), IsEmpty());
}

TEST_F(BlueskyClientTest, aLinkToAPrivateAddressGetsNoCard) {
    // The fixture's client lets link cards load from this computer, which the other card tests
    // depend on. This one admits public addresses only; the rule covers link cards and not the PDS
    // requests, so signing in and posting to the local server still work.
    client = pds.client(keychain, [](const platform::IpAddress& address) { return address.isPublic(); });
    signIn();
    servePage("/inside", page("Router admin", "/cover.png"));

    // The name resolves to this computer, so the check has to be made on the resolved address and
    // not just on the text of the URL.
    const auto byName = "http://localhost:" + std::to_string(pds.port()) + "/inside";
    client.createPost("look " + pds.baseUrl() + "/inside", {});
    client.createPost("look " + byName, {});

    // The page is being served, so an empty list means it was never asked for, not that it could
    // not be found.
    EXPECT_THAT(pds.requests("/inside"), IsEmpty());
    ASSERT_EQ(pds.records().size(), 2u);
    for (const auto& record : pds.records())
        EXPECT_FALSE(record.contains("embed"));
}

TEST_F(BlueskyClientTest, aThumbnailThatIsNoImageOrOverTheRecordsLimitIsLeftOutAndThePostGoesOut) {
    signIn();
    struct ImageCase {
        std::string bytes;
        std::string type;
        bool isThumbnail;
    };
    // The limit is 1,000,000 bytes inclusive: exactly that passes and one more does not. The last
    // row is 1,024 × 1,024 bytes, which would pass if the limit were taken as a binary megabyte.
    const std::vector<ImageCase> cases{
        {"hello", "text/plain", false},
        {std::string(1'000'000, 'x'), "image/png", true},
        {std::string(1'000'001, 'x'), "image/png", false},
        {std::string(1'048'576, 'x'), "image/jpeg", false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Each row gets its own paths, such as "/image-0.html" and "/image-0", so one row's
        // handlers cannot answer for another's.
        const auto path = "/image-" + std::to_string(index);
        servePage(path + ".html", page("Card", path));
        serveImage(path, cases[index].bytes, cases[index].type);

        EXPECT_NO_THROW(client.createPost("a " + pds.baseUrl() + path + ".html", {})) << index;

        ASSERT_EQ(pds.records().size(), index + 1);
        const auto external = pds.records().back()["embed"]["external"];
        EXPECT_EQ(external["title"], "Card") << index;
        EXPECT_EQ(external.contains("thumb"), cases[index].isThumbnail) << index;
    }
    // Four images were offered but one upload was made, so unsuitable ones are dropped before they
    // are sent.
    EXPECT_EQ(pds.requests("com.atproto.repo.uploadBlob").size(), 1u);
}

TEST_F(BlueskyClientTest, aRefusedImageUploadLeavesTheThumbnailOutAndThePostGoesOut) {
    signIn();
    servePage("/song", page("Night Drive", "/cover.png"));
    serveImage("/cover.png", "\x89PNG fake image", "image/png");
    // The image itself is acceptable here and only the upload fails, which must cost the card its
    // thumbnail but neither its title nor the post.
    pds.failNext("com.atproto.repo.uploadBlob", 400, "InvalidRequest", "unsupported image");

    client.createPost("c " + pds.baseUrl() + "/song", {});

    ASSERT_EQ(pds.records().size(), 1u);
    EXPECT_EQ(pds.records()[0]["embed"]["external"]["title"], "Night Drive");
    EXPECT_FALSE(pds.records()[0]["embed"]["external"].contains("thumb"));
}

TEST_F(BlueskyClientTest, aPageTooLargeGivesNoCard) {
    signIn();
    // The padding alone exceeds the limit by one byte, so the markup with the title lies beyond
    // what may be read.
    servePage("/huge", std::string(BlueskyLinkCards::maxPageBytes + 1, ' ') + page("Huge", "/x.png"));
    client.createPost("c " + pds.baseUrl() + "/huge", {});
    ASSERT_EQ(pds.records().size(), 1u);
    EXPECT_FALSE(pds.records()[0].contains("embed"));
}

} // namespace
} // namespace orvell
