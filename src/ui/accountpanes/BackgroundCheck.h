#pragma once

#include "core/database/ChannelInstanceID.h"
#include "platform/concurrency/OwnedTasks.h"
#include "platform/dependencies/BackgroundTasksKey.h"
#include "platform/dependencies/DependencyValues.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace orvell {

// Runs a pane's work (a connection test, the banner's Verify, a rewrite of files) off the main
// queue, one at a time, and reports its outcome on the main queue unless the pane went away first.
// The work runs among the application's background tasks, so a pane that goes never waits for it:
// going away requests the work's stop, or lets it run to its end when it was started so.
class BackgroundCheck {
public:
    // The failure's text, nothing on success.
    using Outcome = std::optional<std::string>;
    using Job = std::function<void(std::stop_token stop)>;

    enum class WhenPaneGoes { stop, runToEnd };

    BackgroundCheck() = default;
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    ~BackgroundCheck();

    bool isRunning() const { return running_.has_value(); }

    // Does nothing while a check runs. `job` fails by throwing.
    void start(Job job, std::function<void(Outcome)> finished,
               WhenPaneGoes whenPaneGoes = WhenPaneGoes::stop);

    // A connection test: `check`, and a success shown no sooner than 1.5 s after the start on the
    // clock of the dependencies, so a quick answer still reads as a test that ran; a failure ends
    // it at once.
    static Job withMinimumDuration(Job check);

    // The banner's Verify: `check`, then one publishing pass for the instance, whose outcome is
    // the publishing service's to report.
    static Job thenPublish(Job check, ChannelInstanceID instanceID);

private:
    struct Running {
        platform::OwnedTasks::ID task;
        WhenPaneGoes whenPaneGoes;
    };

    std::shared_ptr<platform::OwnedTasks> tasks_ = platform::dependency<platform::BackgroundTasksKey>();
    std::shared_ptr<bool> isAlive_ = std::make_shared<bool>(true);
    std::optional<Running> running_;
};

} // namespace orvell
