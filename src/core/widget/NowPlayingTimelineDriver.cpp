/*
 * Plays a timeline in real order: reload shows the first entry itself and leaves the others to a
 * thread that sleeps until each one is due. stop cancels that sleep and joins the thread, so
 * nothing of an old timeline is shown afterwards.
 */
#include "core/widget/NowPlayingTimelineDriver.h"

#include "platform/concurrency/CancellationError.h"

#include <utility>
#include <vector>

namespace orvell {

NowPlayingTimelineDriver::NowPlayingTimelineDriver(NowPlayingProvider provider,
                                                   std::shared_ptr<platform::Clock> clock,
                                                   platform::DateGenerator dates, Show show)
    : provider_(std::move(provider)), clock_(std::move(clock)), dates_(std::move(dates)),
      show_(std::move(show)) {}

NowPlayingTimelineDriver::~NowPlayingTimelineDriver() {
    stop();
}

void NowPlayingTimelineDriver::stop() {
    if (!later_.joinable()) return;
    later_.request_stop();
    // A thread cannot join itself, so `show_` must not call reload from the driver's own thread.
    later_.join();
}

void NowPlayingTimelineDriver::reload() {
    // Comes first, or the old thread could still show an entry after the new first one.
    stop();
    auto entries = provider_.timeline();
    show_(entries.front());
    if (entries.size() == 1) return;
    // Entry dates are calendar dates; the wait runs on the clock, so a test clock decides when
    // each one is reached.
    const auto startDate = dates_.now();
    // Ties the two time scales together: an entry dated 5 minutes after `startDate` is due at
    // `startInstant` + 5 minutes. With one fixed start, time spent in `show_` does not add up.
    const auto startInstant = clock_->now();
    later_ =
        std::jthread([this, entries = std::move(entries), startDate, startInstant](std::stop_token stop) {
            for (std::size_t index = 1; index < entries.size(); ++index) {
                try {
                    clock_->sleepUntil(startInstant + (entries[index].date - startDate), stop);
                } catch (const platform::CancellationError&) {
                    return;
                }
                show_(entries[index]);
            }
        });
}

} // namespace orvell
