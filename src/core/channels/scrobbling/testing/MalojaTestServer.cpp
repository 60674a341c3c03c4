/*
 * Checks the key in the JSON body first and the scrobble fields second, so a refused request uses
 * up no queued answer. The mutex guards the queue between the handler and the tests that fill it.
 */
#include "core/channels/scrobbling/testing/MalojaTestServer.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace orvell {

MalojaTestServer::MalojaTestServer(std::string apiKey) : apiKey_(std::move(apiKey)) {
    // The path is a regular expression: "/+" takes one or more slashes, so
    // "/apis/mlj_1/newscrobble" and "//apis/mlj_1/newscrobble" both arrive here.
    server_.server().Post(R"(/+apis/mlj_1/newscrobble)", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        // value() throws on anything but an object, so the is_object() test has to come before it.
        if (body.is_discarded() || !body.is_object() || body.value("key", "") != apiKey_) {
            response.status = 403;
            response.set_content(
                R"({"status":"failure","error":{"type":"authentication_fail","desc":"Invalid or missing authentication"}})",
                "application/json");
            return;
        }
        if (!body.contains("artists") || !body["artists"].is_array() || !body.contains("title")) {
            response.status = 400;
            response.set_content(R"({"status":"error","error":{"type":"missing_scrobble_data"}})",
                                 "application/json");
            return;
        }
        std::lock_guard lock(mutex_);
        // Keeps its default status 200 and success body when the queue is empty.
        Answer answer;
        if (!queued_.empty()) {
            answer = queued_.front();
            queued_.pop_front();
        }
        response.status = answer.status;
        if (!answer.body.empty()) response.set_content(answer.body, "application/json");
    });
}

void MalojaTestServer::queue(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.end(), answers.begin(), answers.end());
}

} // namespace orvell
