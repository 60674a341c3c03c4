/*
 * Serves Deezer track lookups over local HTTP from a queue of fixed answers and a map of tracks by
 * ISRC. A queued answer is used up by the next lookup whatever its ISRC, and the map decides only
 * once the queue is empty. One mutex guards both, because the handler runs on the server's side
 * while a test fills them.
 */
#include "core/enrichment/testing/DeezerTestServer.h"

#include <utility>

namespace orvell {

// The route captures `this`, so the object must stay where it was constructed; the mutex member
// already rules out copying and moving.
DeezerTestServer::DeezerTestServer() {
    server_.server().Get(
        R"(/track/isrc:(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            if (!queued_.empty()) {
                // Taken as a copy, since pop_front destroys the element.
                const auto answer = queued_.front();
                queued_.pop_front();
                response.status = answer.status;
                response.set_content(answer.body, "application/json");
                return;
            }
            const auto found = tracks_.find(request.matches[1].str());
            response.set_content(found == tracks_.end() ? errorBody(800, "no data") : found->second.dump(),
                                 "application/json");
        });
}

void DeezerTestServer::addTrack(const std::string& isrc, nlohmann::json track) {
    std::lock_guard lock(mutex_);
    tracks_.insert_or_assign(isrc, std::move(track));
}

void DeezerTestServer::queueAnswers(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.end(), answers.begin(), answers.end());
}

std::string DeezerTestServer::errorBody(int code, const std::string& message) {
    return nlohmann::json{{"error", {{"type", "Exception"}, {"message", message}, {"code", code}}}}.dump();
}

nlohmann::json DeezerTestServer::sampleTrack(std::int64_t id) {
    return {
        {"id", id},
        {"title", "Harder, Better, Faster, Stronger"},
        {"link", "https://www.deezer.com/track/" + std::to_string(id)},
        {"duration", 224},
        {"release_date", "2001-03-07"},
        {"album",
         {{"id", 302127},
          {"title", "Discovery"},
          {"cover_xl",
           "https://e-cdns-images.dzcdn.net/images/cover/2e018122cb56986277102d2041a592c8/1000x1000.jpg"}}},
    };
}

} // namespace orvell
