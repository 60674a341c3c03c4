#pragma once

#include "core/database/ChannelInstanceID.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>

namespace orvell {

// Runs the stores of one channel instance one after another, in the order their turns were
// taken, while stores of different instances run side by side. A turn is taken on the main queue
// when the edit is made and waited for in the effect, so a slow early save cannot land after a
// later one. Thread-safe.
class InstanceSaveQueue {
public:
    class Turn {
    public:
        Turn(std::shared_ptr<InstanceSaveQueue> queue, ChannelInstanceID instanceID, std::uint64_t number);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // Returns once every earlier turn of the instance has ended. Throws
        // platform::CancellationError when `stop` is requested first.
        void wait(std::stop_token stop);

    private:
        std::shared_ptr<InstanceSaveQueue> queue_;
        ChannelInstanceID instanceID_;
        std::uint64_t number_;
    };

    // The next turn of the instance; it ends when the returned object goes away, run or not.
    static std::shared_ptr<Turn> take(const std::shared_ptr<InstanceSaveQueue>& queue,
                                      const ChannelInstanceID& instanceID);

private:
    struct Lane {
        std::uint64_t nextToTake = 0;
        std::uint64_t nextToRun = 0;
        std::set<std::uint64_t> ended;
    };

    void end(const ChannelInstanceID& instanceID, std::uint64_t number);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<ChannelInstanceID, Lane> lanes_;
};

} // namespace orvell
