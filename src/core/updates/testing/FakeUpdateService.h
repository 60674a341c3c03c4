#pragma once

#include "core/updates/UpdateService.h"

#include <vector>

namespace orvell {

// An update service the test drives: it counts the controller's calls and sends what the test
// tells it to.
class FakeUpdateService final : public UpdateService {
public:
    int eventsCalls = 0;
    int startCalls = 0;
    std::vector<UpdateCheckOrigin> checks;
    UpdateAvailability current{};

    UpdateAvailability availability() const override { return current; }
    bool isDiscoveryActive() const override { return false; }
    bool isUpdateSessionActive() const override { return false; }
    void start() override { ++startCalls; }
    void checkForUpdates(UpdateCheckOrigin origin) override { checks.push_back(origin); }
    EventStream<UpdateServiceEvent> events() override {
        ++eventsCalls;
        return broadcaster.stream();
    }

    void send(UpdateServiceEvent event) {
        if (const auto* changed = std::get_if<UpdateServiceEvent::AvailabilityChanged>(&event.value))
            current = changed->availability;
        broadcaster.broadcast(event);
    }

    EventBroadcaster<UpdateServiceEvent> broadcaster;
};

} // namespace orvell
