/*
 * Reduces libcurl's many result codes to the few kinds of failure that HttpErrorCode tells apart.
 * It is a plain switch without state, and codes it does not list become `other`.
 */
#include "platform/http/CurlErrorMapping.h"

namespace platform {

HttpErrorCode httpErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorCode::timedOut;
    // A proxy name that does not resolve counts the same as the target's.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorCode::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return HttpErrorCode::cannotConnectToHost;
    // Here the exchange broke off after it had begun: no reply came, the body was shorter than
    // announced, or a single HTTP/2 stream failed.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2_STREAM:
        return HttpErrorCode::networkConnectionLost;
    // Covers more than the handshake: a CA or revocation list file that cannot be loaded on this
    // machine ends here too.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return HttpErrorCode::secureConnectionFailed;
    // libcurl reports this when one of the application's callbacks asks it to stop.
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpErrorCode::cancelled;
    case CURLE_URL_MALFORMAT:
        return HttpErrorCode::badURL;
    // The request's own scheme is checked before sending, so an unsupported protocol comes from
    // the server: a reply that is not HTTP, or a redirect to another scheme.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        return HttpErrorCode::badServerResponse;
    // CURLE_OK would land here as well, since there is no value for success.
    default:
        return HttpErrorCode::other;
    }
}

} // namespace platform
