#pragma once

#include "core/channels/framework/PublishFailure.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Small helpers of the tests of the scrobbling service clients.
namespace orvell {

// The `Error` that `operation` throws, or nothing when it succeeds.
template <class Error, class Operation>
std::optional<Error> failureOf(Operation&& operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// A base URL on which nothing listens: a loopback port bound for the whole test run but never
// listened on, so connections to it are refused and no server of a test running beside this one
// can take it over (as it could the port of a server that has closed).
inline std::string unreachableBaseURL() {
    static const std::string url = [] {
        const int held = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (held < 0 || bind(held, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot hold a loopback port for an unreachable server");
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }();
    return url;
}

// Answers an endpoint with the given answers in turn, then with the last one again; {} with 200
// until a test says otherwise.
class ScriptedEndpoint {
public:
    using Answer = ListenBrainzTestServer::Answer;

    void answer(std::vector<Answer> answers) {
        std::lock_guard lock(mutex_);
        answers_.assign(answers.begin(), answers.end());
    }

    httplib::Server::Handler handler() {
        return [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            const auto answer = answers_.front();
            if (answers_.size() > 1) answers_.pop_front();
            response.status = answer.status;
            for (const auto& header : answer.headers)
                response.set_header(header.name, header.value);
            if (!answer.body.empty()) response.set_content(answer.body, "application/json");
        };
    }

private:
    std::mutex mutex_;
    std::deque<Answer> answers_{{200, {}, "{}"}};
};

// An error answer as a server gives it that echoes the request, `secret` included, and runs far
// past what a log line shows of it.
inline std::string answerEchoing(const std::string& secret) {
    return R"({"error":"refused )" + secret + R"(","echo":")" + std::string(5000, '.') + R"("})";
}

// No line shows `secret`, a server's answer is logged only as far as a log line shows of it, and
// no line runs longer than a failure line may.
inline void expectHiddenAndCut(const std::vector<std::string>& lines, const std::string& secret) {
    EXPECT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        const auto limit = line.find(" server response: ") != std::string::npos ? maximumLoggedBodySize + 200
                                                                                : maximumFailureLineSize + 40;
        EXPECT_LE(line.size(), limit) << line;
    }
}

template <class Error>
struct ErrorTextCase {
    Error error;
    std::string key;
    std::string text;
};

// Each error has its localisation key and English text, and only rateLimitExceeded is a rate limit.
template <class Error>
void expectErrorTexts(const std::vector<ErrorTextCase<Error>>& cases) {
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.error.localizationKey(), testCase.key);
        EXPECT_EQ(testCase.error.englishText(), testCase.text);
        EXPECT_EQ(std::string(testCase.error.what()), testCase.text);
        EXPECT_EQ(testCase.error.isRateLimited(),
                  testCase.error.errorCase() == Error::Case::rateLimitExceeded)
            << testCase.key;
    }
}

// Each error tells the outbox the kind of failure it is.
template <class Error>
void expectFailureKinds(const std::vector<std::pair<Error, PublishFailureKind>>& cases) {
    for (const auto& [error, kind] : cases)
        EXPECT_EQ(error.publishFailure().kind, kind) << error.caseDescription();
}

} // namespace orvell
