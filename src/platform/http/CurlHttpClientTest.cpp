/*
 * Runs CurlHttpClient against servers started inside the test process. Most tests register httplib
 * handlers on the fixture's TestHttpServer, call send, then compare the HttpResponse with what the
 * handler set and the server's recorded requests with what was asked for. Replies that no proper
 * server would give come from a RawReplyServer built around literal bytes. Expected failures go
 * through failureOf, which turns a thrown HttpError into its code. Two gates shared with the
 * handler threads let a test hold a response back while it acts on the exchange.
 */
#include "platform/http/CurlHttpClient.h"

#include "platform/http/HttpError.h"
#include "platform/http/HttpExchangeObserver.h"
#include "platform/http/HttpUrl.h"
#include "platform/http/testing/RawReplyServer.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// HttpErrorCode and not in the unnamed one below. Without it a failed comparison would not show
// the code by name.
void PrintTo(HttpErrorCode code, std::ostream* stream) {
    *stream << httpErrorCodeName(code);
}

namespace {

using namespace std::chrono_literals;

// Bounds every wait in these tests, so a fault fails the test instead of hanging it.
constexpr auto waitLimit = 10s;

// A one-way latch between threads: once open it stays open, so an open() that comes before
// waitOpen() is not lost and a second open() changes nothing.
class Gate {
public:
    void open() {
        {
            // Setting the flag under the mutex keeps a waiter from missing it between testing the
            // flag and going to sleep.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    // Returns false if the gate is still closed after waitLimit.
    bool waitOpen() {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping and after each wake-up, so an open gate returns
        // at once and a spurious wake-up does not count as opening.
        return changed_.wait_for(lock, waitLimit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// An empty result means that the operation threw nothing, so comparing it with an expected code
// fails the test. Exceptions other than HttpError pass through to GoogleTest.
std::optional<HttpErrorCode> failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const HttpError& error) {
        return error.code();
    }
    return std::nullopt;
}

class CurlHttpClientTest : public testing::Test {
protected:
    // Handlers may be waiting on these gates; they must open before the server joins its threads.
    ~CurlHttpClientTest() override {
        requestArrived.open();
        // Tests that stall a handler leave this gate closed; without opening it here their
        // teardown could wait for the handler until waitLimit runs out.
        release.open();
    }

    HttpResponse send(HttpRequest request, std::stop_token stop = {}) {
        return client.send(request, std::move(stop));
    }

    // A handler that holds its response back until the test opens `release`.
    void stallOn(const std::string& path) {
        server.server().Get(path, [this](const httplib::Request&, httplib::Response& response) {
            // Signalled before the wait, so a test that sees this gate open knows its request is
            // in flight and still unanswered.
            requestArrived.open();
            release.waitOpen();
            response.set_content("late", "text/plain");
        });
    }

    // Both gates are declared before the server and so destroyed after it: handler threads may use
    // them for as long as the server exists.
    Gate requestArrived;
    Gate release;
    TestHttpServer server;
    CurlHttpClient client;
};

// Follows one query through both directions: "a b&c" is encoded as a%20b%26c, which keeps its
// ampersand from splitting the parameter, and the server must decode it to the original text.
TEST_F(CurlHttpClientTest, getSendsHeadersAndQueryAndReturnsTheResponse) {
    server.server().Get(R"(/items/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Reply", "ok");
        response.set_content("item " + request.matches[1].str(), "text/plain");
    });

    const auto response =
        send({.url = server.baseUrl() + "/items/42?" + HttpUrl::formEncode({{"q", "a b&c"}, {"page", "2"}}),
              .headers = {{"Accept", "text/plain"}, {"X-Api-Key", "secret"}}});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "item 42");
    // Set as "X-Reply" and read as "x-reply": the lookup must ignore case.
    EXPECT_EQ(response.headers.value("x-reply"), "ok");
    EXPECT_EQ(response.headers.value("Content-Type"), "text/plain");
    EXPECT_EQ(response.url, server.baseUrl() + "/items/42?q=a%20b%26c&page=2");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/items/42");
    // A multimap orders its entries by key, so "page" is listed before "q" although the URL has
    // them the other way round.
    EXPECT_EQ(requests[0].query, (std::multimap<std::string, std::string>{{"page", "2"}, {"q", "a b&c"}}));
    EXPECT_EQ(requests[0].headers.value("x-api-key"), "secret");
    EXPECT_EQ(requests[0].headers.value("Accept"), "text/plain");
    EXPECT_EQ(requests[0].body, "");
}

// The body must arrive byte for byte, including letters that take several bytes in UTF-8, because
// its size is given to curl in bytes.
TEST_F(CurlHttpClientTest, postSendsTheBodyAsGivenWithoutWaitingForContinue) {
    server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 201;
        response.set_content(request.body, request.get_header_value("Content-Type").c_str());
    });
    // Large enough that curl would otherwise ask for "100 Continue" first.
    const std::string body = "{\"title\":\"Ágætis byrjun\",\"padding\":\"" + std::string(4000, 'x') + "\"}";

    const auto response = send({.method = "POST",
                                .url = server.baseUrl() + "/echo",
                                .headers = {{"Content-Type", "application/json"}},
                                .body = body});

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, body);
    EXPECT_EQ(response.headers.value("content-type"), "application/json");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    // The client adds a bare "Expect:" line, which makes curl leave the header out; had curl sent
    // its own, a value would be found here.
    EXPECT_EQ(requests[0].headers.value("Expect"), std::nullopt);
}

// The echo puts the method before the body, so PUT with "put body" must come back as "PUT:put
// body". The rows cover the branches of setMethodAndBody: a plain GET, POST with an empty body,
// and other methods sent by name with and without a body.
TEST_F(CurlHttpClientTest, sendsEachMethodWithItsBody) {
    const auto echo = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + ":" + request.body, "text/plain");
    };
    server.server().Put("/resource", echo);
    server.server().Patch("/resource", echo);
    server.server().Delete("/resource", echo);
    server.server().Post("/resource", echo);
    server.server().Get("/resource", echo);

    const std::pair<std::string, std::string> cases[] = {
        {"PUT", "put body"}, {"PATCH", "patch body"}, {"DELETE", ""}, {"DELETE", "delete body"}, {"POST", ""},
        {"GET", ""},
    };
    for (const auto& [method, body] : cases) {
        const auto response = send({.method = method, .url = server.baseUrl() + "/resource", .body = body});
        EXPECT_EQ(response.body, method + ":" + body);
    }
    // HEAD is checked apart from the table because its response has no body to compare. The Get
    // handler answers it, and the text it sets must not reach the client.
    const auto head = send({.method = "HEAD", .url = server.baseUrl() + "/resource"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}

// Error statuses must not throw: the caller still needs the body and fields such as Retry-After to
// decide what to do next.
TEST_F(CurlHttpClientTest, passesEveryStatusThroughAsAResponse) {
    server.server().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1].str());
        response.set_header("Retry-After", "120");
        response.set_content("status " + request.matches[1].str(), "text/plain");
    });

    for (const int status : {200, 404, 503}) {
        const auto response = send({.url = server.baseUrl() + "/status/" + std::to_string(status)});
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "status " + std::to_string(status));
        EXPECT_EQ(response.headers.value("Retry-After"), "120");
    }
}

TEST_F(CurlHttpClientTest, followsRedirectsAndReportsTheFinalUrl) {
    server.server().Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Hop", "old");
        response.set_redirect("/new");
    });
    server.server().Get("/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("arrived", "text/plain");
    });

    const auto response = send({.url = server.baseUrl() + "/old"});

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(response.url, server.baseUrl() + "/new");
    // receiveHeader clears the collected fields at each status line, so what the redirect itself
    // carried is gone once the answer from /new begins.
    EXPECT_EQ(response.headers.value("X-Hop"), std::nullopt);
}

// The client follows at most 10 redirects, which makes 11 requests with the first one. The bound
// of 20 proves that the loop ends without tying the test to the exact limit.
TEST_F(CurlHttpClientTest, givesUpOnARedirectLoop) {
    server.server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop");
    });

    EXPECT_EQ(failureOf([&] { send({.url = server.baseUrl() + "/loop"}); }), HttpErrorCode::other);
    EXPECT_LT(server.requests().size(), 20u);
}

// The handler holds its answer far longer than the 200 ms allowed, since nothing opens `release`
// before the fixture is torn down.
TEST_F(CurlHttpClientTest, aServerThatDoesNotAnswerInTimeIsATimeOut) {
    stallOn("/slow");

    EXPECT_EQ(failureOf([&] { send({.url = server.baseUrl() + "/slow", .timeout = 200ms}); }),
              HttpErrorCode::timedOut);
}

TEST_F(CurlHttpClientTest, aClosedPortCannotBeConnectedTo) {
    std::string closedUrl;
    {
        // The server lives only in this scope. Its URL outlives it and names a port that was in
        // use a moment ago but has no listener when the request is made.
        const TestHttpServer closed;
        closedUrl = closed.baseUrl();
    }

    EXPECT_EQ(failureOf([&] { send({.url = closedUrl + "/"}); }), HttpErrorCode::cannotConnectToHost);
}

// What an observer was told, copied while the exchange still existed.
struct ObservedExchange {
    std::string url;
    // For an exchange that ended, either the status or the failure is set, depending on whether a
    // response or an error was reported.
    std::optional<int> status;
    std::optional<HttpErrorCode> failure;
    // True if the start was not later than the end.
    bool isTimed = false;
    // Shows whether the observer was called on the thread that called send.
    std::thread::id thread;
};

// Copies values out of each exchange, because the response and error it points to belong to the
// send call that is still running.
class RecordingObserver final : public HttpExchangeObserver {
public:
    void exchangeEnded(const HttpExchange& exchange) noexcept override {
        std::lock_guard lock(mutex);
        exchanges.push_back({exchange.request.url,
                             exchange.response ? std::optional(exchange.response->status) : std::nullopt,
                             exchange.error ? std::optional(exchange.error->code()) : std::nullopt,
                             exchange.started <= exchange.ended, std::this_thread::get_id()});
    }

    std::mutex mutex;
    std::vector<ObservedExchange> exchanges;
};

// A response of any status and a failure must each be reported once, in order, before send returns
// to its caller.
TEST_F(CurlHttpClientTest, tellsTheInstalledObserverOfEachExchangeOnItsThread) {
    server.server().Get("/teapot",
                        [](const httplib::Request&, httplib::Response& response) { response.status = 418; });
    std::string closedUrl;
    {
        const TestHttpServer closed;
        closedUrl = closed.baseUrl() + "/";
    }
    const auto observer = std::make_shared<RecordingObserver>();
    HttpExchangeObserver::install(observer);
    send({.url = server.baseUrl() + "/teapot"});
    EXPECT_EQ(failureOf([&] { send({.url = closedUrl}); }), HttpErrorCode::cannotConnectToHost);
    // Removing the observer before the third request shows that it is no longer told, hence two
    // records for three requests. It also keeps the installed observer from reaching into later
    // tests.
    HttpExchangeObserver::install(nullptr);
    send({.url = server.baseUrl() + "/teapot"});

    ASSERT_EQ(observer->exchanges.size(), 2u);
    EXPECT_EQ(observer->exchanges[0].url, server.baseUrl() + "/teapot");
    EXPECT_EQ(observer->exchanges[0].status, 418);
    EXPECT_EQ(observer->exchanges[0].failure, std::nullopt);
    EXPECT_TRUE(observer->exchanges[0].isTimed);
    EXPECT_EQ(observer->exchanges[0].thread, std::this_thread::get_id());
    EXPECT_EQ(observer->exchanges[1].status, std::nullopt);
    EXPECT_EQ(observer->exchanges[1].failure, HttpErrorCode::cannotConnectToHost);
}

// send blocks, so it runs on a thread of its own while the test thread requests the stop.
TEST_F(CurlHttpClientTest, stopRequestEndsAStalledExchangeAsCancelled) {
    stallOn("/stalled");
    std::stop_source stop;

    auto result = std::async(std::launch::async, [&] {
        return failureOf([&] { send({.url = server.baseUrl() + "/stalled"}, stop.get_token()); });
    });
    // Stopping earlier could hit the check made before the transfer starts; waiting for the
    // handler makes sure that the stop has to interrupt a running one.
    ASSERT_TRUE(requestArrived.waitOpen());
    stop.request_stop();

    ASSERT_EQ(result.wait_for(waitLimit), std::future_status::ready) << "the exchange went on after the stop";
    EXPECT_EQ(result.get(), HttpErrorCode::cancelled);
}

// The URL is valid, so the request passes validation and is ended by the stop check that comes
// before any connection is made.
TEST_F(CurlHttpClientTest, aStoppedTokenSendsNothing) {
    std::stop_source stop;
    stop.request_stop();

    EXPECT_EQ(failureOf([&] { send({.url = server.baseUrl() + "/"}, stop.get_token()); }),
              HttpErrorCode::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlHttpClientTest, refusesRequestsThatWouldInjectHeadersBeforeSending) {
    // Gives the address a working answer, so a request that got past validation would succeed and
    // show up as a missing failure.
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("reached", "text/plain");
    });
    const auto url = server.baseUrl() + "/";
    // Covers CR LF, a lone LF, a lone CR and NUL in turn, then names and methods that are not
    // tokens. Strings with a NUL are built with an explicit length, as a plain literal would end
    // at it.
    const std::pair<HttpRequest, HttpErrorCode> cases[] = {
        {{.url = url, .headers = {{"X-Token", "a\r\nX-Injected: 1"}}}, HttpErrorCode::invalidRequest},
        {{.url = url, .headers = {{"X-Token", "a\nX-Injected: 1"}}}, HttpErrorCode::invalidRequest},
        {{.url = url, .headers = {{"X-Token", "a\rb"}}}, HttpErrorCode::invalidRequest},
        {{.url = url, .headers = {{"X-Token", std::string("a\0b", 3)}}}, HttpErrorCode::invalidRequest},
        {{.url = url, .headers = {{"X-Injected: 1\r\nX-Token", "a"}}}, HttpErrorCode::invalidRequest},
        {{.url = url, .headers = {{"X Token", "a"}}}, HttpErrorCode::invalidRequest},
        {{.url = url, .headers = {{"", "a"}}}, HttpErrorCode::invalidRequest},
        {{.method = "GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", .url = url}, HttpErrorCode::invalidRequest},
        {{.method = "", .url = url}, HttpErrorCode::invalidRequest},
        {{.url = url + "?a=1\r\nX-Injected: 1"}, HttpErrorCode::badURL},
        {{.url = url + "\nX-Injected: 1"}, HttpErrorCode::badURL},
        {{.url = url + std::string("\0x", 2)}, HttpErrorCode::badURL},
    };
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(failureOf([&] { send(request); }), expected);
    }
    EXPECT_TRUE(server.requests().empty());
}

// Some of these do not parse or have no scheme, which curl is not allowed to guess; others are
// well-formed but name a scheme other than http and https. Both kinds must give the same code.
TEST_F(CurlHttpClientTest, refusesUrlsThatAreNotHttp) {
    const std::string cases[] = {
        "",
        "not a url",
        "127.0.0.1/path",
        "http://",
        "ftp://127.0.0.1/",
        "file:///etc/passwd",
        "gopher://127.0.0.1/",
    };
    for (const auto& url : cases) {
        EXPECT_EQ(failureOf([&] { send({.url = url}); }), HttpErrorCode::badURL) << url;
    }
}

TEST(CurlHttpClient, mapsBrokenRepliesToTheirKind) {
    // The second row promises 100 bytes and delivers 5. In the row with "100 Continue" the blank
    // line completes the interim header, but the next status line resets that, so the unfinished
    // final header still counts as a lost connection. The last row has the right length but is not
    // gzip data, so decoding fails.
    const std::pair<std::string, HttpErrorCode> cases[] = {
        {"", HttpErrorCode::networkConnectionLost},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", HttpErrorCode::networkConnectionLost},
        // Cut off in the header: no answer at all, not an empty one.
        {"HTTP/1.1 200 OK\r\n", HttpErrorCode::networkConnectionLost},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Le",
         HttpErrorCode::networkConnectionLost},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", HttpErrorCode::networkConnectionLost},
        {"this is not http\r\n\r\n", HttpErrorCode::badServerResponse},
        {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nnope!",
         HttpErrorCode::badServerResponse},
    };
    CurlHttpClient client;
    for (const auto& [reply, expected] : cases) {
        // Each row gets a new server, which lives until the end of its iteration.
        const RawReplyServer server(reply);
        EXPECT_EQ(failureOf([&] { client.send({.url = server.url()}); }), expected) << reply;
    }
}

// curl drops a header written as "X-Empty:", so the client hands it over as "X-Empty;", which curl
// sends with a colon and no value.
TEST(CurlHttpClient, sendsAnEmptyHeaderValueAsAnEmptyField) {
    RawReplyServer server("HTTP/1.1 204 No Content\r\n\r\n");

    const auto response = CurlHttpClient().send({.url = server.url(), .headers = {{"X-Empty", ""}}});

    EXPECT_EQ(response.status, 204);
    // The line breaks on both sides prove that the field is a whole line with nothing after the
    // colon.
    EXPECT_NE(server.received().at(0).find("\r\nX-Empty:\r\n"), std::string::npos);
}

// Writes a certificate for 127.0.0.1 that no authority signed, and its key, as PEM files.
void writeSelfSignedCertificate(const std::filesystem::path& certificatePath,
                                const std::filesystem::path& keyPath) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    // An ASSERT only leaves this helper, not the test that called it; the caller has to check for
    // a fatal failure itself.
    ASSERT_TRUE(key && certificate);
    // Versions count from zero, so 2 means X.509 v3, the version that allows the extension added
    // below.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from a minute ago for an hour from now, so the dates give no reason to reject it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    // Points into the certificate, which keeps ownership, so it must not be freed here.
    auto* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // The issuer equals the subject, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // The address matches the one connected to, which leaves the missing authority as the reason
    // for refusal and not a wrong name.
    const std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> alternativeName(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"), X509_EXTENSION_free);
    ASSERT_TRUE(alternativeName);
    // The certificate takes a copy, so the unique_ptr still frees the original. Position -1
    // appends it.
    X509_add_ext(certificate.get(), alternativeName.get(), -1);
    // Signing comes last because the signature covers the fields set above. The result is the
    // signature's size, or 0 on failure.
    ASSERT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);

    // The files are closed when the helper returns, which flushes them before the server reads
    // them.
    const std::unique_ptr<FILE, decltype(&std::fclose)> certificateFile(
        std::fopen(certificatePath.c_str(), "w"), std::fclose);
    const std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen(keyPath.c_str(), "w"),
                                                                std::fclose);
    ASSERT_TRUE(certificateFile && keyFile);
    ASSERT_EQ(PEM_write_X509(certificateFile.get(), certificate.get()), 1);
    // Without a cipher the key is written unencrypted, so loading it needs no passphrase.
    ASSERT_EQ(PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
}

TEST(CurlHttpClient, refusesAServerWhoseCertificateIsNotTrusted) {
    const TemporaryDirectory folder;
    writeSelfSignedCertificate(folder.path() / "certificate.pem", folder.path() / "key.pem");
    // Stops here if the helper failed, since its own ASSERTs could not end this test.
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    TestHttpServer server(folder.path() / "certificate.pem", folder.path() / "key.pem");
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    // Makes sure that the exchange really runs over TLS; over plain http the refusal below would
    // prove nothing.
    ASSERT_TRUE(server.baseUrl().starts_with("https://"));

    EXPECT_EQ(failureOf([&] { CurlHttpClient().send({.url = server.baseUrl() + "/"}); }),
              HttpErrorCode::secureConnectionFailed);
    // The handshake must fail before the client sends its request, so the handler is not reached.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace platform
