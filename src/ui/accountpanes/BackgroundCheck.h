#pragma once

#include "core/database/ChannelInstanceID.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace orvell {

// Runs a pane's check (a connection test, the banner's Verify) off the main queue, one at a time,
// and reports its outcome on the main queue unless the pane went away first; going away stops the
// check.
class BackgroundCheck {
public:
    // The failure's text, nothing on success.
    using Outcome = std::optional<std::string>;
    using Job = std::function<void(std::stop_token stop)>;

    BackgroundCheck() = default;
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    ~BackgroundCheck();

    bool isRunning() const { return thread_.joinable(); }

    // Does nothing while a check runs. `job` fails by throwing.
    void start(Job job, std::function<void(Outcome)> finished);

    // A connection test: `check`, and a success shown no sooner than 1.5 s after the start on the
    // clock of the dependencies, so a quick answer still reads as a test that ran; a failure ends
    // it at once.
    static Job withMinimumDuration(Job check);

    // The banner's Verify: `check`, then one publishing pass for the instance, whose outcome is
    // the publishing service's to report.
    static Job thenPublish(Job check, ChannelInstanceID instanceID);

private:
    std::shared_ptr<bool> isAlive_ = std::make_shared<bool>(true);
    std::jthread thread_;
};

} // namespace orvell
