/*
 * Turns each fuzz input into one HTTP answer and one client call, so that the ListenBrainz,
 * Rocksky, Last.fm and Maloja clients read arbitrary bodies. Byte 0 picks the call, byte 1 the
 * status, and the rest becomes the body. The local server and the list of calls are built on the
 * first run that needs them and kept, so the answer has to be set before the call is made.
 */
#include "fuzz/FuzzHarnesses.h"

#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/channels/lastfm/LastFMAPI.h"
#include "core/channels/listenbrainz/ListenBrainzAPI.h"
#include "core/channels/maloja/MalojaAPI.h"
#include "core/channels/rocksky/RockskyAPI.h"
#include "core/channels/scrobbling/testing/SampleListens.h"

#include <httplib.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvell::fuzz {

namespace {

// Serves whatever answer the current input holds, for any path, on 127.0.0.1. It is not the
// tests' TestHttpServer, which records every request and would grow through millions of runs.
class AnswerServer {
public:
    AnswerServer() {
        const auto handler = [this](const httplib::Request&, httplib::Response& response) {
            // Requests are handled on the server's own threads while answer() runs on the fuzzing
            // thread; the lock keeps status and body from the same input together.
            std::lock_guard lock(mutex_);
            response.status = status_;
            response.set_content(body_, "application/json");
        };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        // Binding before the thread starts settles the port early, so baseURL() is valid once the
        // constructor returns. Letting the system choose the port allows several fuzzing processes
        // side by side.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) std::abort();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }

    ~AnswerServer() {
        // stop() makes listen_after_bind() return, and only then can the join finish; joining
        // first would wait forever.
        server_.stop();
        thread_.join();
    }

    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards status_ and body_. The port needs no lock, because it is written before the thread
    // exists.
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
};

// Statuses whose answers the clients read; 429 and 5xx only add retries of the same answer.
constexpr std::array statuses{200, 201, 204, 400, 401, 403, 404, 409, 422};

const std::string token = "fuzz-token";

using Request = std::function<void(const std::string& baseURL)>;

// The position in this list is what byte 0 selects, so inserting or reordering entries changes
// what a saved input exercises. With 17 entries, byte 20 gives 20 % 17 = 3, the fetchRecentListens
// call.
std::vector<Request> requests() {
    // The lambdas capture these by value, since the returned list outlives the locals.
    const auto listen = sampleListen();
    const auto id = listen.listen.id;
    return {
        [](const std::string& base) { ListenBrainzAPI(base).validateToken(token); },
        [listen](const std::string& base) { ListenBrainzAPI(base).submitListen(listen, token); },
        [id](const std::string& base) { ListenBrainzAPI(base).getFeedback("user", "mbid", token, id); },
        [](const std::string& base) {
            ListenBrainzAPI(base).fetchRecentListens("user", 0, 2000000000, 10, token);
        },
        [id](const std::string& base) { ListenBrainzAPI(base).metadataLookup("Artist", "Title", token, id); },
        [](const std::string& base) { RockskyAPI(base).validateToken(token); },
        [listen](const std::string& base) { RockskyAPI(base).submitListen(listen, token); },
        [](const std::string& base) {
            RockskyAPI(base).matchSong("Title", "Artist", "ISRC", "mbid", token, base);
        },
        [](const std::string& base) {
            RockskyAPI(base).submitSongReaction(RockskyAPI::likeSongEndpoint, "at://song", token, base);
        },
        [listen](const std::string& base) {
            RockskyAPI(base).lookupTrackURL("Artist", "Title", listen.listen.recognizedAt, "did:plc:x", token,
                                            base, base);
        },
        [](const std::string& base) { LastFMAPI("key", "secret", base).getToken(); },
        [](const std::string& base) { LastFMAPI("key", "secret", base).getSession(token); },
        [](const std::string& base) { LastFMAPI("key", "secret", base).validateSession(token); },
        [id](const std::string& base) {
            LastFMAPI("key", "secret", base).getTrackInfo("Artist", "Title", std::string("user"), id);
        },
        [listen](const std::string& base) { LastFMAPI("key", "secret", base).scrobble(listen, token); },
        [](const std::string& base) {
            LastFMAPI("key", "secret", base).loveTrack("Artist", "Title", token, std::nullopt);
        },
        [listen](const std::string& base) {
            MalojaAPI().submitScrobble(base, token, MalojaScrobblePayload::from(listen));
        },
    };
}

} // namespace

void serviceJSON(Input input) {
    // Both selector bytes must be present. An input of exactly two bytes still runs, with an empty
    // body.
    if (input.size() < 2) return;
    static AnswerServer server;
    static const auto all = requests();
    ClientTestEnvironment environment;
    // The remainder keeps any byte inside the array: 12 % 9 = 3 selects status 400.
    server.answer(statuses[input[1] % statuses.size()],
                  std::string(reinterpret_cast<const char*>(input.data()) + 2, input.size() - 2));
    // Only exceptions derived from std::exception pass as a refusal; any other thrown type leaves
    // the harness.
    try {
        all[input[0] % all.size()](server.baseURL());
    } catch (const std::exception&) {
        // Refusing an answer is what the clients should do with most of these.
    }
}

} // namespace orvell::fuzz
