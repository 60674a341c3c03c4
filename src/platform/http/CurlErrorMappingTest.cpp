/*
 * Checks the mapping from libcurl results to failure kinds with a table of codes, calling the
 * function directly so that no transfer or network is needed.
 */
#include "platform/http/CurlErrorMapping.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The codes a retry policy tells apart; most cannot be produced against a loopback server.
TEST(CurlErrorMapping, mapsTransportFailuresToTheirKind) {
    // Several codes share one kind, so the table lists them separately: a code moved to another
    // group in the switch fails on its own row. The last two rows are not named in the switch and
    // check its default.
    const std::pair<CURLcode, HttpErrorCode> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, HttpErrorCode::timedOut},
        {CURLE_COULDNT_RESOLVE_HOST, HttpErrorCode::cannotFindHost},
        {CURLE_COULDNT_RESOLVE_PROXY, HttpErrorCode::cannotFindHost},
        {CURLE_COULDNT_CONNECT, HttpErrorCode::cannotConnectToHost},
        {CURLE_RECV_ERROR, HttpErrorCode::networkConnectionLost},
        {CURLE_SEND_ERROR, HttpErrorCode::networkConnectionLost},
        {CURLE_GOT_NOTHING, HttpErrorCode::networkConnectionLost},
        {CURLE_PARTIAL_FILE, HttpErrorCode::networkConnectionLost},
        {CURLE_SSL_CONNECT_ERROR, HttpErrorCode::secureConnectionFailed},
        {CURLE_PEER_FAILED_VERIFICATION, HttpErrorCode::secureConnectionFailed},
        {CURLE_SSL_CACERT_BADFILE, HttpErrorCode::secureConnectionFailed},
        {CURLE_ABORTED_BY_CALLBACK, HttpErrorCode::cancelled},
        {CURLE_URL_MALFORMAT, HttpErrorCode::badURL},
        {CURLE_WEIRD_SERVER_REPLY, HttpErrorCode::badServerResponse},
        {CURLE_UNSUPPORTED_PROTOCOL, HttpErrorCode::badServerResponse},
        {CURLE_BAD_CONTENT_ENCODING, HttpErrorCode::badServerResponse},
        {CURLE_TOO_MANY_REDIRECTS, HttpErrorCode::other},
        {CURLE_OUT_OF_MEMORY, HttpErrorCode::other},
    };
    for (const auto& [curlCode, expected] : cases) {
        // EXPECT, not ASSERT, so one wrong row does not hide the others; libcurl's own message
        // tells which code failed.
        EXPECT_EQ(httpErrorCode(curlCode), expected) << curl_easy_strerror(curlCode);
    }
}

} // namespace
} // namespace platform
