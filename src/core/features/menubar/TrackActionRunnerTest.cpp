/*
 * Drives a TrackActionRunner against a notification client that appends to a list, a recording
 * error handler, and a main queue that delivers only when drained. Each test starts its runs and
 * calls waitForAll so that their work has ended before anything is compared. Tests that expect a
 * label then drain the queue, because a label from a finished run still waits there.
 */
#include "core/features/menubar/TrackActionRunner.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "plintha/diagnosing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvell {
namespace {

struct Notification {
    std::string title;
    std::string body;
    friend bool operator==(const Notification&, const Notification&) = default;
};

class TrackActionRunnerTest : public ::testing::Test {
protected:
    std::vector<Notification> notifications() {
        // Runs post from their own threads, so the list is copied out under the lock that the
        // notification closure takes.
        const std::lock_guard lock(mutex);
        return posted;
    }

    // Runs what the runs handed to the main queue.
    void drainMainQueue() { dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain(); }

    std::optional<std::string> deliveredLabel;
    // Writes without a lock, which holds as long as labels arrive through the queue that the test
    // itself drains.
    TrackActionRunner::LabelCallback storeLabel = [this](std::string label) {
        deliveredLabel = std::move(label);
    };

    const TrackWithContext track{
        .track = {.title = "Roads"},
        .listen = {.id = platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").value()}};
    // Atomic because runs raise it while label closures and the test read it.
    std::atomic<int> performed = 0;
    std::mutex mutex;
    std::vector<Notification> posted;
    std::shared_ptr<plintha::RecordingErrorHandler> errors =
        std::make_shared<plintha::RecordingErrorHandler>();
    // Declared last because its closure and constructor use the members above: they must exist
    // first, and since members are destroyed in reverse order, the runner goes before them.
    TrackActionRunner runner{
        NotificationServiceClient{.postNotification =
                                      [this](const std::string& title, const std::string& body,
                                             const std::optional<std::string>& identifier,
                                             const std::map<std::string, std::string>& userInfo) {
                                          EXPECT_EQ(identifier, std::nullopt);
                                          EXPECT_TRUE(userInfo.empty());
                                          const std::lock_guard lock(mutex);
                                          posted.push_back({title, body});
                                      }},
        errors};

    // Labelled by how often it has run, so a fresh label shows.
    ChannelTrackAction scrobble(bool fails) {
        return ChannelTrackAction{
            .id = "scrobble",
            .label =
                [this](const TrackWithContext&) { return "Scrobble (" + std::to_string(performed) + ")"; },
            .perform =
                [this, fails](const TrackWithContext& context, std::stop_token) {
                    EXPECT_EQ(context, track);
                    ++performed;
                    // Thrown after the count went up, so a failed run still shows in `performed`.
                    if (fails) throw std::runtime_error("The service is down.");
                }};
    }
};

TEST_F(TrackActionRunnerTest, ASucceededActionHandsOnItsFreshLabel) {
    runner.perform(track, scrobble(false), "Last.fm", storeLabel);
    runner.waitForAll();
    drainMainQueue();

    // The label read 0 before the run; 1 shows that it was computed again after the action.
    EXPECT_EQ(deliveredLabel, "Scrobble (1)");
    EXPECT_TRUE(notifications().empty());
    EXPECT_TRUE(errors->reports().empty());
}

TEST_F(TrackActionRunnerTest, AFailedActionIsNotifiedAndReportedAndKeepsItsLabel) {
    runner.perform(track, scrobble(true), "Last.fm", storeLabel);
    runner.waitForAll();
    drainMainQueue();

    EXPECT_EQ(deliveredLabel, std::nullopt);
    // "Scrobble (1)" appears in lower case within the sentence, and its 1 shows that the label was
    // read after the failed attempt.
    EXPECT_EQ(notifications(),
              (std::vector<Notification>{
                  {"Action Failed", "Couldn't scrobble (1) on Last.fm: The service is down."}}));
    ASSERT_EQ(errors->reports().size(), 1u);
    EXPECT_EQ(errors->reports()[0].what, "The service is down.");
    EXPECT_EQ(errors->reports()[0].metadata,
              (plintha::ErrorMetadata{{"trackID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                                      {"action", "scrobble"},
                                      {"channel", "Last.fm"}}));
}

TEST_F(TrackActionRunnerTest, AFailedSubActionIsReportedUnderItsOwnLabel) {
    const ChannelTrackSubAction copy{.id = "copyMarkdown",
                                     .label = "Copy as Markdown",
                                     .perform = [](const TrackWithContext&, std::stop_token) {
                                         throw std::runtime_error("No clipboard.");
                                     }};

    runner.perform(track, copy, "Spotify");
    runner.waitForAll();

    // The whole label is put in lower case, not just its first letter: "Markdown" becomes
    // "markdown".
    EXPECT_EQ(notifications(),
              (std::vector<Notification>{
                  {"Action Failed", "Couldn't copy as markdown on Spotify: No clipboard."}}));
    ASSERT_EQ(errors->reports().size(), 1u);
    EXPECT_EQ(errors->reports()[0].metadata.at("subAction"), "copyMarkdown");
}

TEST_F(TrackActionRunnerTest, OpeningQuietlyDropsAFailure) {
    runner.performQuietly(track, scrobble(true));
    runner.waitForAll();

    // The action did run and throw; only the notification and the report are left out.
    EXPECT_EQ(performed, 1);
    EXPECT_TRUE(notifications().empty());
    EXPECT_TRUE(errors->reports().empty());
}

TEST_F(TrackActionRunnerTest, ChoosingTwiceRunsTwiceAndLabelsArriveOnTheMainQueue) {
    runner.perform(track, scrobble(false), "Last.fm", storeLabel);
    runner.perform(track, scrobble(false), "Last.fm", storeLabel);
    runner.waitForAll();
    // Both runs have ended, yet nothing is delivered before the drain.
    EXPECT_EQ(deliveredLabel, std::nullopt);

    drainMainQueue();

    EXPECT_EQ(performed, 2);
    // Only the presence of a label is checked, not its number, so the test holds however the two
    // runs interleave.
    EXPECT_TRUE(deliveredLabel.has_value());
}

TEST_F(TrackActionRunnerTest, LoadsALabelOffTheMainQueue) {
    runner.loadLabel(track, scrobble(false), storeLabel);
    runner.waitForAll();
    drainMainQueue();

    // The 0 shows that loading a label does not perform the action.
    EXPECT_EQ(deliveredLabel, "Scrobble (0)");
}

} // namespace
} // namespace orvell
