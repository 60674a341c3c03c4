#include "platform/http/CurlHttpClient.h"

#include "platform/http/CurlErrorMapping.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpExchangeObserver.h"

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

namespace {

constexpr long maximumRedirects = 10;
// The longest wait between looks at the transfer; curl's own timers and a stop request end it sooner.
constexpr int idlePollMilliseconds = 1000;

void initialiseCurl() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) throw HttpError(HttpErrorCode::other, curl_easy_strerror(result));
}

bool isToken(std::string_view text) {
    static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               punctuation.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

bool breaksFraming(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Refuses anything that could end a header line early and smuggle in another header or request.
// Values are never quoted in the detail: they may be credentials.
void validate(const HttpRequest& request) {
    if (!isToken(request.method)) throw HttpError(HttpErrorCode::invalidRequest, "invalid method");
    for (const auto& field : request.headers) {
        if (!isToken(field.name)) throw HttpError(HttpErrorCode::invalidRequest, "invalid header name");
        if (breaksFraming(field.value)) {
            throw HttpError(HttpErrorCode::invalidRequest,
                            "line break or NUL in the value of header " + field.name);
        }
    }
    if (breaksFraming(request.url)) throw HttpError(HttpErrorCode::badURL, "line break or NUL in URL");

    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (const auto result = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0);
        result != CURLUE_OK) {
        throw HttpError(HttpErrorCode::badURL, curl_url_strerror(result));
    }
    char* scheme = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    const std::unique_ptr<char, decltype(&curl_free)> ownedScheme(scheme, curl_free);
    if (scheme == nullptr || (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) {
        throw HttpError(HttpErrorCode::badURL, "only http and https are supported");
    }
}

// One easy handle run on a multi handle of its own, so that a stop request can wake the wait at
// once instead of being noticed at the next progress tick.
class Transfer {
public:
    Transfer() : easy_(curl_easy_init(), curl_easy_cleanup), multi_(curl_multi_init(), curl_multi_cleanup) {
        if (!easy_ || !multi_) throw HttpError(HttpErrorCode::other, "cannot create a transfer");
    }
    ~Transfer() {
        if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_.get(); }

    CURLcode run(const std::stop_token& stop) {
        check(curl_multi_add_handle(multi_.get(), easy_.get()));
        attached_ = true;
        const std::stop_callback wake(stop, [multi = multi_.get()] { curl_multi_wakeup(multi); });
        for (int running = 1;;) {
            if (stop.stop_requested()) throw HttpError(HttpErrorCode::cancelled);
            check(curl_multi_perform(multi_.get(), &running));
            if (running == 0) break;
            check(curl_multi_poll(multi_.get(), nullptr, 0, idlePollMilliseconds, nullptr));
        }
        int remaining = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &remaining)) {
            if (message->msg == CURLMSG_DONE) return message->data.result;
        }
        throw HttpError(HttpErrorCode::other, "transfer ended without a result");
    }

private:
    static void check(CURLMcode code) {
        if (code != CURLM_OK) throw HttpError(HttpErrorCode::other, curl_multi_strerror(code));
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_;
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_;
    bool attached_ = false;
};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The header fields of the response being received, and whether its header ended with the blank
// line that closes it: curl takes a connection closed in the middle of the header for the end of
// an answer without a body.
struct HeaderReception {
    HttpHeaders* headers;
    bool isComplete = false;
};

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto& reception = *static_cast<HeaderReception*>(context);
    const std::string_view line(data, size * count);
    // Every response of the exchange (interim ones and redirects) starts with its status line;
    // only the last one's fields are the response's.
    if (line.starts_with("HTTP/")) {
        *reception.headers = {};
        reception.isComplete = false;
    } else if (trimmed(line).empty()) {
        reception.isComplete = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        reception.headers->add(std::string(trimmed(line.substr(0, colon))),
                               std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
}

// Where a transfer's body goes, and the limits a request sets on whom it reaches and how much it
// reads; what the callbacks refused, to tell the caller why the transfer failed.
struct Reception {
    std::string* body;
    std::optional<std::size_t> maxBodyBytes;
    const std::function<bool(const IpAddress&)>* peerFilter;
    bool refusedAddress = false;
    bool bodyTooLarge = false;
};

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto& reception = *static_cast<Reception*>(context);
    const auto length = size * count;
    if (reception.maxBodyBytes && reception.body->size() + length > *reception.maxBodyBytes) {
        reception.bodyTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reception.body->append(data, length);
    return length;
}

// Runs for every connection curl is about to make, once the name is resolved.
curl_socket_t openFilteredSocket(void* context, curlsocktype, curl_sockaddr* address) {
    auto& reception = *static_cast<Reception*>(context);
    const auto peer = IpAddress::fromSocketAddress(address->addr);
    if (!peer || !(*reception.peerFilter)(*peer)) {
        reception.refusedAddress = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

HttpErrorCode failureCode(CURLcode result, const Reception& reception) {
    if (reception.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) return HttpErrorCode::responseTooLarge;
    if (reception.refusedAddress && result == CURLE_COULDNT_CONNECT) return HttpErrorCode::refusedAddress;
    return httpErrorCode(result);
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList headerList(const HttpHeaders& headers) {
    HeaderList list(nullptr, curl_slist_free_all);
    const auto append = [&list](const std::string& line) {
        auto* head = curl_slist_append(list.get(), line.c_str());
        if (head == nullptr) throw HttpError(HttpErrorCode::other, "out of memory");
        if (!list) list.reset(head);
    };
    for (const auto& field : headers) {
        // "Name:" alone would make curl drop the header; "Name;" sends it empty.
        append(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    // Without this curl holds larger bodies back for a "100 Continue" that many servers never send.
    if (!headers.value("Expect")) append("Expect:");
    return list;
}

void setMethodAndBody(CURL* easy, const HttpRequest& request) {
    if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // A PUT always has a body, if an empty one: servers refuse one without its length (411)
        // or wait for the body that never comes.
        if (request.method == "POST" || request.method == "PUT" || !request.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

} // namespace

CurlHttpClient::CurlHttpClient() {
    initialiseCurl();
}

HttpResponse CurlHttpClient::send(const HttpRequest& request, std::stop_token stop) {
    const auto observer = HttpExchangeObserver::installed();
    if (!observer) return exchange(request, stop);
    const auto started = std::chrono::system_clock::now();
    try {
        auto response = exchange(request, stop);
        observer->exchangeEnded({.request = request,
                                 .response = &response,
                                 .started = started,
                                 .ended = std::chrono::system_clock::now()});
        return response;
    } catch (const HttpError& error) {
        observer->exchangeEnded({.request = request,
                                 .error = &error,
                                 .started = started,
                                 .ended = std::chrono::system_clock::now()});
        throw;
    }
}

HttpResponse CurlHttpClient::exchange(const HttpRequest& request, const std::stop_token& stop) {
    validate(request);
    if (stop.stop_requested()) throw HttpError(HttpErrorCode::cancelled);

    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const auto headers = headerList(request.headers);
    Transfer transfer;
    CURL* easy = transfer.easy();

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maximumRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    HeaderReception header{.headers = &response.headers};
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &header);
    Reception reception{
        .body = &response.body, .maxBodyBytes = request.maxBodyBytes, .peerFilter = &request.peerFilter};
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reception);
    if (request.maxBodyBytes) {
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.maxBodyBytes));
    }
    if (request.peerFilter) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openFilteredSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &reception);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
    setMethodAndBody(easy, request);

    if (const auto result = transfer.run(stop); result != CURLE_OK) {
        throw HttpError(failureCode(result, reception),
                        errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result));
    }
    if (!header.isComplete) {
        throw HttpError(HttpErrorCode::networkConnectionLost,
                        "connection closed before the end of the header");
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    char* finalUrl = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
    response.url = finalUrl != nullptr ? finalUrl : request.url;
    return response;
}

} // namespace platform
