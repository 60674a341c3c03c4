/*
 * Tests the trigger service on a manual clock, with a runner that records its calls instead of
 * starting a tool. A test sets the workflow names, toggles tracks, advances the clock and compares
 * the recorded runs with their exact times. Worker threads really run, so the helpers wait for a
 * sleep to begin before time moves and for a run to be recorded before it is checked. Destroying
 * the service joins the workers, which makes the list of runs final.
 */
#include "core/channels/shortcuts/ShortcutsWorkflowTriggerService.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "platform/concurrency/TestClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using Level = platform::SystemLogLevel;

// A test clock that also tells when a sleeper has fixed its deadline, so the test advances only
// once every wait it expects is measured from the right instant.
class CountingClock final : public platform::Clock {
public:
    Instant now() const override { return clock_.now(); }
    void sleepUntil(Instant deadline, std::stop_token stop) override {
        {
            // The deadline is already fixed when the sleep is counted, so time may advance from
            // here on. The lock is released before the sleep, which would otherwise keep
            // waitForSleeps and further sleepers out.
            std::lock_guard lock(mutex_);
            ++sleeps_;
        }
        changed_.notify_all();
        clock_.sleepUntil(deadline, std::move(stop));
    }

    void advance(Duration duration) { clock_.advance(duration); }
    // Waits until `count` sleeps have begun in all.
    bool waitForSleeps(int count) {
        std::unique_lock lock(mutex_);
        // The count covers sleeps since the clock was made, including those that have ended. The
        // ten seconds are real time and turn a missing sleep into a failure instead of a hang.
        return changed_.wait_for(lock, 10s, [&] { return sleeps_ >= count; });
    }

private:
    platform::TestClock clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int sleeps_ = 0;
};

// Replaces the clock, the channel types and the runner before the service is built. Runs and
// notifications are collected under one mutex, since they may come from worker threads.
class ShortcutsWorkflowTriggerServiceTest : public testing::Test {
protected:
    // One call of the runner, with the title taken from the JSON input to show which track was
    // handed over.
    struct Run {
        std::string workflowName;
        std::string title;
        // Since the test began.
        platform::Clock::Duration at;

        friend bool operator==(const Run&, const Run&) = default;
    };
    struct Posted {
        std::string title;
        std::string body;

        friend bool operator==(const Posted&, const Posted&) = default;
    };

    ShortcutsWorkflowTriggerServiceTest()
        : scope_([this](platform::DependencyValues& values) {
              values.set<platform::ClockKey>(clock_);
              values.set<ActiveEnrichmentChannelTypesClientKey>(
                  {.fetch = [] { return std::vector<ChannelType>{}; }});
              values.set<ShortcutsRunnerClientKey>(
                  {.run = [this](const std::string& name, const std::string& input, std::stop_token) {
                      {
                          std::lock_guard lock(mutex_);
                          runs_.push_back(
                              {name, nlohmann::json::parse(input).at("title"), clock_->now() - start_});
                      }
                      ran_.notify_all();
                      // Thrown after the call has been recorded, so failing runs are counted as
                      // well. It is read without the mutex, so a test has to set it before the run
                      // starts.
                      if (runFailure) std::rethrow_exception(runFailure);
                  }});
          }) {
        // Built in the body, when scope_ is already in place, because the service takes its
        // dependencies in its constructor.
        service.emplace([this](const std::string& title, const std::string& body) {
            std::lock_guard lock(mutex_);
            notifications_.push_back({title, body});
        });
    }

    void setWorkflows(const std::string& onLike, const std::string& onUnlike,
                      const std::string& onForget = "") {
        environment.settings().set("shortcutsOnLikeWorkflow", onLike);
        environment.settings().set("shortcutsOnUnlikeWorkflow", onUnlike);
        environment.settings().set("shortcutsOnForgetWorkflow", onForget);
    }

    // Schedules a toggle and waits until its wait has begun.
    void toggle(const TrackWithContext& track, bool isLiked) {
        // Only for toggles that start a wait. One that takes back another or has no workflow never
        // sleeps and would run into the time limit, so such tests call the service directly.
        service->scheduleToggleTrigger(track, isLiked);
        ASSERT_TRUE(clock_->waitForSleeps(++expectedSleeps_));
    }

    void advance(platform::Clock::Duration duration) { clock_->advance(duration); }

    std::vector<Run> runsSoFar() {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    void waitForRuns(std::size_t count) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(ran_.wait_for(lock, 10s, [&] { return runs_.size() >= count; }));
    }
    // Every run there will be: ends the service first, like quitting the application.
    std::vector<Run> finalRuns() {
        // The destructor stops and joins the workers, so no run can be added after this.
        service.reset();
        return runsSoFar();
    }
    std::vector<Posted> notifications() {
        std::lock_guard lock(mutex_);
        return notifications_;
    }

    static TrackWithContext track(const std::string& title, const std::string& id) {
        auto listen = sampleListen();
        listen.track.title = title;
        listen.track.id = *platform::UUID::parse(id);
        return listen;
    }

    ChannelTestEnvironment environment;
    std::exception_ptr runFailure;
    const TrackWithContext teardrop = track("Teardrop", "6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01");
    const TrackWithContext angel = track("Angel", "0F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A02");

private:
    std::shared_ptr<CountingClock> clock_ = std::make_shared<CountingClock>();
    // Needs clock_, which therefore has to be declared before it.
    const platform::Clock::Instant start_ = clock_->now();
    int expectedSleeps_ = 0;
    std::mutex mutex_;
    std::condition_variable ran_;
    std::vector<Run> runs_;
    std::vector<Posted> notifications_;
    platform::DependencyScope scope_;

protected:
    // Declared last and so destroyed first: its workers are joined while the clock, the mutex and
    // the lists they use still exist.
    std::optional<ShortcutsWorkflowTriggerService> service;
};

TEST_F(ShortcutsWorkflowTriggerServiceTest, ALikeThatStandsRunsTheOnLikeWorkflowOnceAfterFiveSeconds) {
    setWorkflows("Like It ", "Unlike It");

    toggle(teardrop, true);
    // One millisecond short of the delay nothing may have run; the next step lands exactly on five
    // seconds.
    advance(4999ms);
    EXPECT_THAT(runsSoFar(), IsEmpty());
    advance(1ms);
    waitForRuns(1);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{"Like It ", "Teardrop", 5s}));
    EXPECT_THAT(environment.logged(ShortcutsWorkflowTriggerService::category, Level::info),
                ElementsAre("[6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01] Triggering on-like workflow 'Like It '",
                            "[6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01] On-like workflow completed"));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, ALikeTakenBackRunsNothingAndLeavesNothingPending) {
    setWorkflows("Like It", "Unlike It");

    toggle(teardrop, true);
    advance(2s);
    // Takes back the like at 2 s and starts no wait of its own. The like at 12 s then has to count
    // as a new one and runs at 17 s.
    service->scheduleToggleTrigger(teardrop, false);
    advance(10s);
    toggle(teardrop, true);
    advance(5s);
    waitForRuns(1);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{"Like It", "Teardrop", 17s}));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, AToggleRestartsTheWaitOfTheSameDirection) {
    setWorkflows("Like It", "Unlike It");

    toggle(teardrop, true);
    advance(3s);
    toggle(teardrop, true);
    // Now at 7 s, past the 5 s at which the first like would have run. The second, made at 3 s, is
    // due at 8 s.
    advance(4s);
    EXPECT_THAT(runsSoFar(), IsEmpty());
    advance(1s);
    waitForRuns(1);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{"Like It", "Teardrop", 8s}));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, LikeUnlikeLikeRunsOnlyTheLastLike) {
    setWorkflows("Like It", "Unlike It");

    toggle(teardrop, true);
    advance(1s);
    // The unlike at 1 s cancels the like and leaves no entry, so the like at 2 s is not taken for
    // a reversal and runs at 7 s.
    service->scheduleToggleTrigger(teardrop, false);
    advance(1s);
    toggle(teardrop, true);
    advance(5s);
    waitForRuns(1);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{"Like It", "Teardrop", 7s}));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, AnUnlikeWithoutWorkflowLeavesTheNextLikeAlone) {
    setWorkflows("Like It", " \n ");

    // The on-unlike setting is blank, so this toggle must leave no direction behind. Otherwise the
    // like at 1 s would cancel out against it instead of running at 6 s.
    service->scheduleToggleTrigger(teardrop, false);
    advance(1s);
    toggle(teardrop, true);
    advance(5s);
    waitForRuns(1);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{"Like It", "Teardrop", 6s}));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, TracksToggleOnTheirOwnWithTheNameTakenWhenScheduled) {
    setWorkflows("Like It", "Unlike It");

    toggle(teardrop, true);
    advance(1s);
    toggle(angel, false);
    // Both toggles have read their names by now, so the change affects neither of them.
    setWorkflows("Changed", "Changed too");
    advance(4s);
    // Waits for the first run before moving on; otherwise its worker might read the clock only at
    // 6 s and record the wrong time.
    waitForRuns(1);
    advance(1s);
    waitForRuns(2);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{"Like It", "Teardrop", 5s}, Run{"Unlike It", "Angel", 6s}));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, QuittingWhileALikeWaitsRunsNothing) {
    setWorkflows("Like It", "Unlike It");

    toggle(teardrop, true);
    // One second is left of the wait when finalRuns ends the service, and the stop wins over the
    // pending run.
    advance(4s);

    EXPECT_THAT(finalRuns(), IsEmpty());
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, AForgetRunsItsWorkflowAtOnceAndLeavesPendingLikesAlone) {
    setWorkflows("Like It", "Unlike It", " Forget It");

    toggle(teardrop, true);
    service->trackForgotten(teardrop);
    // Needs no waiting, because trackForgotten returns only when its run has ended.
    EXPECT_THAT(runsSoFar(), ElementsAre(Run{" Forget It", "Teardrop", 0s}));
    advance(5s);
    waitForRuns(2);

    EXPECT_THAT(finalRuns(), ElementsAre(Run{" Forget It", "Teardrop", 0s}, Run{"Like It", "Teardrop", 5s}));
    // The like logs its own lines too, so only the presence of this one is checked.
    EXPECT_THAT(environment.logged(ShortcutsWorkflowTriggerService::category, Level::info),
                testing::Contains("[6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01] On-forget workflow completed"));
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, AForgetWithoutWorkflowRunsAndLogsNothing) {
    // A tab and a space are as good as no workflow, so not even the triggering line is logged.
    setWorkflows("Like It", "Unlike It", "\t ");

    service->trackForgotten(teardrop);

    EXPECT_THAT(finalRuns(), IsEmpty());
    EXPECT_THAT(environment.logged(ShortcutsWorkflowTriggerService::category, Level::info), IsEmpty());
}

TEST_F(ShortcutsWorkflowTriggerServiceTest, AMissingWorkflowIsToldToTheUserAndOtherFailuresOnlyLogged) {
    setWorkflows("Like It", "Unlike It", "Forget It");

    runFailure = std::make_exception_ptr(ShortcutsError(ShortcutsError::Case::workflowNotFound, "Forget It"));
    service->trackForgotten(teardrop);
    // The same call now fails with an ordinary exception, which must add a log line but no second
    // notification.
    runFailure = std::make_exception_ptr(std::runtime_error("database is locked"));
    service->trackForgotten(teardrop);

    EXPECT_THAT(
        notifications(),
        ElementsAre(Posted{"Shortcuts Workflow Not Found",
                           "The workflow 'Forget It' could not be found. Check your Shortcuts channel "
                           "settings."}));
    // Both messages are written with logWarning and are found in the system log at level error.
    EXPECT_THAT(
        environment.logged(ShortcutsWorkflowTriggerService::category, Level::error),
        ElementsAre("[6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01] Workflow 'Forget It' not found",
                    "[6F1C2C2B-9A0E-4C47-9F0B-6C8E9E2D1A01] On-forget workflow failed: database is locked"));
}

} // namespace
} // namespace orvell
