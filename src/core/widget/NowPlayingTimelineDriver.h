#pragma once

#include "core/widget/NowPlayingEntry.h"
#include "core/widget/NowPlayingProvider.h"
#include "platform/concurrency/Clock.h"
#include "platform/dependencies/DateGenerator.h"

#include <functional>
#include <memory>
#include <thread>

namespace orvell {

// Shows a timeline the way the desktop would: its first entry at once, each later one when the
// clock reaches its date, the last one until the next reload. A reload builds a new timeline
// from the stored record and drops what was left of the old one.
class NowPlayingTimelineDriver {
public:
    // Called with each entry as it becomes current: the first one on the thread that reloads,
    // later ones on the driver's own thread.
    using Show = std::function<void(const NowPlayingEntry&)>;

    NowPlayingTimelineDriver(NowPlayingProvider provider, std::shared_ptr<platform::Clock> clock,
                             platform::DateGenerator dates, Show show);
    ~NowPlayingTimelineDriver();

    NowPlayingTimelineDriver(const NowPlayingTimelineDriver&) = delete;
    NowPlayingTimelineDriver& operator=(const NowPlayingTimelineDriver&) = delete;

    // Call from one thread at a time.
    void reload();

private:
    void stop();

    const NowPlayingProvider provider_;
    const std::shared_ptr<platform::Clock> clock_;
    const platform::DateGenerator dates_;
    const Show show_;
    std::jthread later_;
};

} // namespace orvell
