#include "ui/shell/SingleInstance.h"

#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace orvell {
namespace {

// Runs the event loop until `done` holds; a guard ends the wait should it never.
template <class Predicate>
bool processEventsUntil(Predicate done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < guard)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class SingleInstanceTest : public testing::Test {
protected:
    plintha::QtTestApplication application;
    platform::TemporaryDirectory folder{"orvell-single-instance"};
    std::filesystem::path socket = folder.path() / "orvell.socket";
};

TEST_F(SingleInstanceTest, LaterLaunchesHandTheirURLsToTheRunningOne) {
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket);
    ASSERT_TRUE(
        running.listen([&received](const std::vector<std::string>& urls) { received.push_back(urls); }));

    SingleInstance later(socket);
    EXPECT_TRUE(later.forwardToRunningInstance({"orvell://widget/open?trackID=1", "orvell://oauth/spotify"}));
    EXPECT_TRUE(later.forwardToRunningInstance({}));
    ASSERT_TRUE(processEventsUntil([&received] { return received.size() == 2; }));
    EXPECT_EQ(received[0],
              (std::vector<std::string>{"orvell://widget/open?trackID=1", "orvell://oauth/spotify"}));
    EXPECT_TRUE(received[1].empty());
}

TEST_F(SingleInstanceTest, WithoutARunningInstanceNothingIsForwarded) {
    EXPECT_FALSE(SingleInstance(socket).forwardToRunningInstance({"orvell://widget/open"}));
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsReplaced) {
    std::ofstream(socket) << "left behind";
    SingleInstance running(socket);
    EXPECT_TRUE(running.listen([](const std::vector<std::string>&) {}));
    EXPECT_TRUE(SingleInstance(socket).forwardToRunningInstance({}));
}

TEST_F(SingleInstanceTest, AnOversizedMessageIsDropped) {
    std::vector<std::vector<std::string>> received;
    SingleInstance running(socket);
    ASSERT_TRUE(
        running.listen([&received](const std::vector<std::string>& urls) { received.push_back(urls); }));
    SingleInstance(socket).forwardToRunningInstance(
        {std::string(SingleInstance::maximumMessageSize + 1, 'a')});
    SingleInstance(socket).forwardToRunningInstance({"orvell://widget/open"});
    ASSERT_TRUE(processEventsUntil([&received] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"orvell://widget/open"}}));
}

} // namespace
} // namespace orvell
