/*
 * Gives each instance's stores ascending numbers under one mutex; a turn may run once its lane's
 * nextToRun reaches its number.
 */
#include "core/features/channelstab/InstanceSaveQueue.h"

#include "platform/concurrency/CancellationError.h"

#include <utility>

namespace orvell {

InstanceSaveQueue::Turn::Turn(std::shared_ptr<InstanceSaveQueue> queue, ChannelInstanceID instanceID,
                              std::uint64_t number)
    : queue_(std::move(queue)), instanceID_(std::move(instanceID)), number_(number) {}

InstanceSaveQueue::Turn::~Turn() {
    queue_->end(instanceID_, number_);
}

void InstanceSaveQueue::Turn::wait(std::stop_token stop) {
    std::unique_lock lock(queue_->mutex_);
    const bool ready =
        queue_->changed_.wait(lock, stop, [&] { return queue_->lanes_[instanceID_].nextToRun == number_; });
    if (!ready) throw platform::CancellationError();
}

std::shared_ptr<InstanceSaveQueue::Turn>
InstanceSaveQueue::take(const std::shared_ptr<InstanceSaveQueue>& queue,
                        const ChannelInstanceID& instanceID) {
    std::uint64_t number = 0;
    {
        std::scoped_lock lock(queue->mutex_);
        number = queue->lanes_[instanceID].nextToTake++;
    }
    return std::make_shared<Turn>(queue, instanceID, number);
}

void InstanceSaveQueue::end(const ChannelInstanceID& instanceID, std::uint64_t number) {
    {
        std::scoped_lock lock(mutex_);
        auto& lane = lanes_[instanceID];
        // Turns can end out of order, so a number ahead of nextToRun is kept for later. With
        // nextToRun at 0, ending turn 1 moves nothing; ending turn 0 then erases both and moves it
        // to 2.
        lane.ended.insert(number);
        while (lane.ended.erase(lane.nextToRun) > 0)
            ++lane.nextToRun;
    }
    // Waiters of all lanes share changed_, so waking just one could pick the wrong lane.
    changed_.notify_all();
}

} // namespace orvell
