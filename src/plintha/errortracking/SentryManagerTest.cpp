#include "plintha/errortracking/SentryManager.h"

#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/errortracking/SentryCaptureClient.h"
#include "plintha/errortracking/SentryReporter.h"
#include "plintha/errortracking/SentryTransaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

namespace plintha {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

struct EnvironmentCase {
    bool isDevBuild;
    bool isBetaBuild;
    std::string environment;
    double tracesSampleRate;

    friend std::ostream& operator<<(std::ostream& stream, const EnvironmentCase& example) {
        return stream << example.environment;
    }
};

class SentryManagerEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(SentryManagerEnvironment, FollowsTheBuildFlags) {
    const auto& example = GetParam();
    const auto options =
        SentryManager::options("https://key@host/1", example.isDevBuild, example.isBetaBuild);
    EXPECT_EQ(options.environment, example.environment);
    EXPECT_EQ(options.release, AppDetails::versionWithBuild() + " Linux");
    EXPECT_EQ(options.dist, AppDetails::build());
    EXPECT_EQ(options.tracesSampleRate, example.tracesSampleRate);
}

INSTANTIATE_TEST_SUITE_P(Flags, SentryManagerEnvironment,
                         testing::Values(EnvironmentCase{false, false, "Production", 0.25},
                                         EnvironmentCase{false, true, "Beta", 1.0},
                                         EnvironmentCase{true, false, "Dev", 0.25},
                                         EnvironmentCase{true, true, "Dev-Beta", 0.25}));

class SentryManagerTest : public testing::Test {
protected:
    SentryManagerTest() {
        server.server().Post("/api/42/envelope/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"id":"1"})", "application/json");
        });
    }

    ~SentryManagerTest() override { SentryManager::stop(); }

    std::string dsn() const { return "http://public@127.0.0.1:" + std::to_string(server.port()) + "/42"; }

    std::vector<nlohmann::json> sentEvents() const {
        std::vector<nlohmann::json> events;
        for (const auto& request : server.requests()) {
            const auto payloadStart = request.body.find('\n', request.body.find('\n') + 1) + 1;
            events.push_back(nlohmann::json::parse(request.body.substr(payloadStart)));
        }
        return events;
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::dependency<platform::UserDefaultsKey>();
    std::shared_ptr<SentryCaptureClient::Spy> spy = std::make_shared<SentryCaptureClient::Spy>();
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
        values.set<platform::DateGeneratorKey>(
            platform::DateGenerator::constant(platform::Date(std::chrono::seconds(1'700'000'000))));
        values.set<SentryCaptureClientKey>(SentryCaptureClient::spying(spy));
    }};
    platform::TestHttpServer server;
};

TEST_F(SentryManagerTest, TheLaunchMessageGoesOutOncePerVersion) {
    SentryManager(dsn(), false, false, "1.0 (1)", true);
    SentryManager(dsn(), false, false, "1.0 (1)", true);
    EXPECT_THAT(spy->capturedMessages(), ElementsAre("Initial launch after install/update"));
    EXPECT_EQ(defaults->stringValue("48ae42df"), "1.0 (1)");

    SentryManager(dsn(), false, false, "1.1 (2)", true);
    EXPECT_EQ(spy->capturedMessages().size(), 2u);
    EXPECT_EQ(defaults->stringValue("48ae42df"), "1.1 (2)");

    SentryManager(dsn(), false, false, "1.0 (1)", true);
    EXPECT_EQ(spy->capturedMessages().size(), 3u);
}

TEST_F(SentryManagerTest, WithoutTheLaunchPingTheStoredVersionIsLeftAlone) {
    defaults->set("48ae42df", "0.9 (1)");
    SentryManager(dsn(), false, false, "1.0 (1)", false);
    EXPECT_THAT(spy->capturedMessages(), IsEmpty());
    EXPECT_EQ(defaults->stringValue("48ae42df"), "0.9 (1)");
}

TEST_F(SentryManagerTest, SpyKeepsConcurrentCaptures) {
    const auto client = platform::dependency<SentryCaptureClientKey>();
    {
        std::jthread first([&client] { client.capture("one"); });
        std::jthread second([&client] { client.capture("two"); });
    }
    EXPECT_THAT(spy->capturedMessages(), testing::UnorderedElementsAre("one", "two"));
}

TEST_F(SentryManagerTest, SendsTheLaunchMessageAndErrorsToTheService) {
    platform::DependencyScope live([](platform::DependencyValues& values) {
        values.set<SentryCaptureClientKey>(SentryCaptureClient::live());
    });
    SentryManager(dsn(), false, true, "1.0 (1)", true);
    SentryReporter().handle(std::runtime_error("database locked"), {{"operation", "markFailed"}});
    SentryManager::stop(10s);

    const auto events = sentEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["message"]["formatted"], "Initial launch after install/update");
    EXPECT_EQ(events[0]["environment"], "Beta");
    EXPECT_EQ(events[0]["release"], AppDetails::versionWithBuild() + " Linux");
    EXPECT_EQ(events[1]["exception"]["values"][0]["value"], "database locked");
    EXPECT_EQ(events[1]["contexts"]["Custom Metadata"]["operation"], "markFailed");
}

TEST_F(SentryManagerTest, WatchesTheExchangesOfTheProcessUntilStopped) {
    platform::TestHttpServer service;
    service.server().Get("/broken",
                         [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
    const auto fetch = [&service] {
        platform::CurlHttpClient().send({.url = service.baseUrl() + "/broken"});
    };
    fetch();
    SentryManager(dsn(), false, true, "1.0 (1)", false);
    {
        // A beta records every trace.
        SentryTransaction transaction("Publish to channel", "publish");
        fetch();
    }
    SentryManager::stop(10s);
    fetch();

    const auto events = sentEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "HTTPClientError");
    EXPECT_EQ(events[1]["transaction"], "Publish to channel");
    EXPECT_EQ(events[1]["spans"].size(), 1u);
}

class SentryManagerOff : public SentryManagerTest, public testing::WithParamInterface<std::string> {};

TEST_P(SentryManagerOff, SendsNothingAndLeavesTheLaunchKeyAlone) {
    platform::ScopedCapturingSystemLog systemLog;
    platform::DependencyScope live([](platform::DependencyValues& values) {
        values.set<SentryCaptureClientKey>(SentryCaptureClient::live());
    });
    SentryManager(GetParam(), false, false, "1.0 (1)", true);
    SentryReporter().handle(std::runtime_error("ignored"), {});
    platform::dependency<SentryCaptureClientKey>().capture("ignored");
    SentryManager::stop();

    EXPECT_EQ(SentryClient::current(), nullptr);
    EXPECT_THAT(server.requests(), IsEmpty());
    EXPECT_FALSE(defaults->contains("48ae42df"));
    for (const auto& entry : systemLog.entries()) {
        EXPECT_THAT(entry.message, testing::Not(testing::HasSubstr("secret")));
    }
}

INSTANTIATE_TEST_SUITE_P(Dsns, SentryManagerOff, testing::Values("", "https://secret@/42"));

} // namespace
} // namespace plintha
