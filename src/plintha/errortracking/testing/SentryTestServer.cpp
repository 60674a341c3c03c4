#include "plintha/errortracking/testing/SentryTestServer.h"

#include "platform/concurrency/SystemClock.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpExchangeObserver.h"
#include "plintha/errortracking/SentryClient.h"
#include "plintha/errortracking/SentryHttpObserver.h"

#include <chrono>

namespace plintha {

SentryTestServer::SentryTestServer(platform::Date now) {
    server_.server().Post("/api/42/envelope/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"id":"1"})", "application/json");
    });
    SentryClient::setCurrent(std::make_shared<SentryClient>(
        SentryOptions{"http://public@127.0.0.1:" + std::to_string(server_.port()) + "/42", "Beta",
                      "2.1 (57) Linux", "57", 1.0},
        SentryClient::Dependencies{
            std::make_shared<platform::CurlHttpClient>(), platform::UUIDGenerator::incrementing(),
            platform::DateGenerator::constant(now), std::make_shared<platform::SystemClock>()}));
    platform::HttpExchangeObserver::install(std::make_shared<SentryHttpObserver>());
}

SentryTestServer::~SentryTestServer() {
    platform::HttpExchangeObserver::install(nullptr);
    SentryClient::setCurrent(nullptr);
}

std::multimap<std::string, nlohmann::json> SentryTestServer::sentItems() {
    if (const auto client = SentryClient::current()) client->stop(std::chrono::seconds(10));
    std::multimap<std::string, nlohmann::json> items;
    for (const auto& request : server_.requests()) {
        const auto headerEnd = request.body.find('\n');
        const auto itemEnd = request.body.find('\n', headerEnd + 1);
        const auto itemHeader =
            nlohmann::json::parse(request.body.substr(headerEnd + 1, itemEnd - headerEnd - 1));
        items.emplace(itemHeader.at("type"), nlohmann::json::parse(request.body.substr(itemEnd + 1)));
    }
    return items;
}

} // namespace plintha
