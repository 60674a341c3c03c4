// Shared main of every test executable: each run gets its own XDG folders so no test touches
// the user's home, a manual main queue the tests drain, issue reports that fail the test, and test
// dependency values, built afresh for every test.
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/issuereporting/IssueReporting.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {
class FreshDependencyDefaults : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { platform::resetDependencyDefaults(); }
};
} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    platform::TemporaryDirectory home("orvell-test-home");
    const auto root = home.path();
    for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_CACHE_HOME", "cache"},
                                           {"XDG_STATE_HOME", "state"},
                                           {"XDG_RUNTIME_DIR", "runtime"}}) {
        const auto path = root / folder;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(variable, path.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    platform::MainQueue::setShared(std::make_shared<platform::ManualMainQueue>());
    platform::setIssueReporter([](std::string_view message) { ADD_FAILURE() << message; });
    platform::setDependencyContext(platform::DependencyContext::test);
    testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<FreshDependencyDefaults>().release());

    return RUN_ALL_TESTS();
}
