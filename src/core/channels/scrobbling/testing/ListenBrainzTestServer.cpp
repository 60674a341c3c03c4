/*
 * Registers one POST handler that checks a submission in a fixed order: the token, then the JSON
 * syntax, then the listen format, and only after these the queued answers. A refused request
 * therefore uses up no queued answer and is not recorded. The format check is a free function
 * without state, so it also works without a server. The queue and the recorded bodies are shared
 * by the handler and the calling tests, and one mutex guards both.
 */
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"

#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

// The earliest listen a ListenBrainz server takes (2002-10-01).
constexpr std::int64_t earliestListen = 1'033'430'400;

// Returns the first violation in the order of the checks, or nothing. Optional fields may be
// absent, but a present one must have the right type: a duration_ms of 295000 passes, while
// "295000" or 295.5 is refused.
std::optional<std::string> metadataViolation(const json& metadata) {
    if (!metadata.is_object()) return "track_metadata must be an object";
    for (const auto* key : {"artist_name", "track_name"}) {
        // The order matters: operator[] on a const object needs an existing key, and
        // get<std::string>() throws on a value that is not a string.
        if (!metadata.contains(key) || !metadata[key].is_string() ||
            metadata[key].get<std::string>().empty()) {
            return std::string(key) + " must be a non-empty string";
        }
    }
    if (metadata.contains("release_name") && !metadata["release_name"].is_string()) {
        return "release_name must be a string";
    }
    if (!metadata.contains("additional_info")) return std::nullopt;
    const auto& info = metadata["additional_info"];
    if (!info.is_object()) return "additional_info must be an object";
    if (info.contains("duration_ms") && !info["duration_ms"].is_number_integer()) {
        return "duration_ms must be an integer";
    }
    for (const auto* key : {"submission_client", "submission_client_version", "isrc", "spotify_id"}) {
        if (info.contains(key) && !info[key].is_string()) return std::string(key) + " must be a string";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> listenFormatViolation(const json& body) {
    if (!body.is_object() || !body.contains("listen_type") || !body["listen_type"].is_string()) {
        return "listen_type missing";
    }
    const auto type = body["listen_type"].get<std::string>();
    if (type != "single" && type != "playing_now" && type != "import") return "invalid listen_type " + type;
    if (!body.contains("payload") || !body["payload"].is_array() || body["payload"].empty()) {
        return "payload must be a non-empty list";
    }
    // An empty payload was refused above, so this leaves exactly one listen for "single" and
    // "playing_now", and one or more for "import".
    if (type != "import" && body["payload"].size() != 1) return type + " takes exactly one listen";
    for (const auto& listen : body["payload"]) {
        if (!listen.is_object()) return "a listen must be an object";
        // For the other types the earliest time is inclusive: 1033430400 passes and 1033430399 is
        // refused.
        if (type == "playing_now") {
            if (listen.contains("listened_at")) return "playing_now listens must not have listened_at";
        } else if (!listen.contains("listened_at") || !listen["listened_at"].is_number_integer() ||
                   listen["listened_at"].get<std::int64_t>() < earliestListen) {
            return "listened_at must be an integer timestamp";
        }
        if (!listen.contains("track_metadata")) return "track_metadata missing";
        if (auto violation = metadataViolation(listen["track_metadata"])) return violation;
    }
    return std::nullopt;
}

ListenBrainzTestServer::ListenBrainzTestServer(std::string token, std::string submitPath)
    : token_(std::move(token)) {
    server_.server().Post(submitPath, [this](const httplib::Request& request, httplib::Response& response) {
        const auto refuse = [&response](int status, const std::string& reason) {
            response.status = status;
            response.set_content(json{{"code", status}, {"error", reason}}.dump(), "application/json");
        };
        if (request.get_header_value("Authorization") != "Token " + token_) {
            return refuse(401, "You need to provide an Authorization header.");
        }
        // With exceptions turned off, malformed input yields a discarded value, which becomes a
        // 400 answer instead of an exception inside the handler.
        const auto body = json::parse(request.body, nullptr, false);
        if (body.is_discarded()) return refuse(400, "Cannot parse JSON document");
        if (const auto violation = listenFormatViolation(body)) return refuse(400, *violation);
        std::lock_guard lock(mutex_);
        if (!queued_.empty()) {
            // Moved out before pop_front() destroys the element. A queued answer takes the place
            // of acceptance, so the body is not recorded even when the queued status is 200.
            const auto answer = std::move(queued_.front());
            queued_.pop_front();
            response.status = answer.status;
            for (const auto& header : answer.headers)
                response.set_header(header.name, header.value);
            if (!answer.body.empty()) response.set_content(answer.body, "application/json");
            return;
        }
        accepted_.push_back(body);
        response.set_content(R"({"status":"ok"})", "application/json");
    });
}

void ListenBrainzTestServer::queueAnswers(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    // New answers go behind those still waiting, so several calls add up to one sequence.
    for (auto& answer : answers)
        queued_.push_back(std::move(answer));
}

std::vector<nlohmann::json> ListenBrainzTestServer::accepted() const {
    // The copy is made under the lock, so a submission arriving meanwhile cannot change the list
    // while it is read.
    std::lock_guard lock(mutex_);
    return accepted_;
}

} // namespace orvell
