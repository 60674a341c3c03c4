/*
 * Runs a CurlHttpClient against a local server to check two of the limits a request can carry, its
 * peer filter and its largest body size. Each test sends requests to routes the fixture registers,
 * and failureOf() turns the thrown HttpError into a code to compare. The server's record of
 * requests shows which of them got through to it.
 */
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/http/IpAddress.h"
#include "platform/http/testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

bool publicOnly(const IpAddress& address) {
    return address.isPublic();
}

// A request that succeeds marks the test failed and returns `other`, which none of the
// expectations here ask for.
HttpErrorCode failureOf(CurlHttpClient& client, const HttpRequest& request) {
    try {
        client.send(request);
    } catch (const HttpError& error) {
        return error.code();
    }
    ADD_FAILURE() << "the request succeeded";
    return HttpErrorCode::other;
}

class HttpRequestLimitsTest : public ::testing::Test {
protected:
    HttpRequestLimitsTest() {
        server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        server.server().Get("/redirect", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://localhost:" + std::to_string(server.port()) + "/page");
        });
        server.server().Get("/sized", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1000, 'x'), "text/plain");
        });
        server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // `offset` counts the bytes sent so far, so eight chunks of 500 go out before
                // done() at 4000.
                if (offset >= 4000) {
                    sink.done();
                } else {
                    const std::string chunk(500, 'y');
                    sink.write(chunk.data(), chunk.size());
                }
                return true;
            });
        });
    }

    CurlHttpClient client;
    TestHttpServer server;
};

TEST_F(HttpRequestLimitsTest, aPeerFilterChecksTheResolvedAddressNotTheName) {
    for (const auto& url :
         {server.baseUrl() + "/page", "http://localhost:" + std::to_string(server.port()) + "/page"}) {
        EXPECT_EQ(failureOf(client, {.url = url, .peerFilter = publicOnly}), HttpErrorCode::refusedAddress)
            << url;
    }
    // Refusal has to come before any request is sent, not after the reply.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(
        client.send({.url = server.baseUrl() + "/page", .peerFilter = [](const IpAddress&) { return true; }})
            .body,
        "hello");
}

TEST_F(HttpRequestLimitsTest, aRedirectIsCheckedLikeTheFirstAddress) {
    // The count is shared because std::function may copy the lambda: call 1 accepts the first
    // address, call 2 refuses the redirect's.
    const auto loopbackOnlyOnce = [calls = std::make_shared<int>(0)](const IpAddress&) {
        return ++*calls == 1;
    };
    EXPECT_EQ(failureOf(client, {.url = server.baseUrl() + "/redirect", .peerFilter = loopbackOnlyOnce}),
              HttpErrorCode::refusedAddress);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/redirect");
}

TEST_F(HttpRequestLimitsTest, aBodyOverTheLimitEndsTheExchange) {
    EXPECT_EQ(failureOf(client, {.url = server.baseUrl() + "/sized", .maxBodyBytes = 999}),
              HttpErrorCode::responseTooLarge);
    EXPECT_EQ(failureOf(client, {.url = server.baseUrl() + "/chunked", .maxBodyBytes = 3000}),
              HttpErrorCode::responseTooLarge);
    // The limit is inclusive: 1000 bytes pass at 1000 and fail at 999.
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/sized", .maxBodyBytes = 1000}).body.size(), 1000u);
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/chunked", .maxBodyBytes = 4000}).body.size(), 4000u);
}

} // namespace
} // namespace platform
