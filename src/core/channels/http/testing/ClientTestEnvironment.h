#pragma once

#include "core/channels/http/testing/RecordingClock.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/Date.h"

#include <atomic>
#include <memory>

namespace orvell {

// The dependencies a web-service client test runs on: retries wait on a RecordingClock, and
// "now" is a date the test sets. Install it before making the client under test.
class ClientTestEnvironment {
public:
    // 14 November 2023, 22:13:20 UTC.
    static constexpr platform::Date defaultNow{std::chrono::seconds(1'700'000'000)};

    ClientTestEnvironment();

    ClientTestEnvironment(const ClientTestEnvironment&) = delete;
    ClientTestEnvironment& operator=(const ClientTestEnvironment&) = delete;

    RecordingClock& clock() const { return *clock_; }
    platform::Date now() const;
    void setNow(platform::Date date);

private:
    std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();
    std::shared_ptr<std::atomic<platform::Date>> now_ =
        std::make_shared<std::atomic<platform::Date>>(defaultNow);
    platform::DependencyScope scope_;
};

} // namespace orvell
