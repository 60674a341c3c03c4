/*
 * Holds a login's store while its status is connecting, awaiting the browser or exchanging the
 * token, and watches it so that the slot empties itself once the login leaves those states.
 */
#include "core/features/activitypublogin/ActivityPubLoginSlot.h"

#include "platform/concurrency/MainQueue.h"

#include <utility>
#include <variant>

namespace orvell {

bool ActivityPubLoginSlot::isUnderWay(const ActivityPubAuthFeature::AuthStatus& status) {
    return std::holds_alternative<ActivityPubAuthFeature::Connecting>(status) ||
           std::holds_alternative<ActivityPubAuthFeature::AwaitingBrowserAuth>(status) ||
           std::holds_alternative<ActivityPubAuthFeature::ExchangingToken>(status);
}

void ActivityPubLoginSlot::keep(std::shared_ptr<LoginStore> store) {
    clear();
    if (!store || !isUnderWay(store->state().status)) return;
    store_ = std::move(store);
    // The store is let go from a job of its own, never from inside its own notification.
    observation_ = store_->observe([slot = weak_from_this(), store = std::weak_ptr(store_)] {
        const auto kept = store.lock();
        if (!kept || isUnderWay(kept->state().status)) return;
        platform::MainQueue::shared().post([slot, store] {
            const auto alive = slot.lock();
            // By the time this job runs, the slot may be empty or hold a newer store, so it is
            // cleared only if it still holds the store that queued the job. The null check keeps
            // an empty slot from matching an expired store.
            if (alive && alive->store_ && alive->store_ == store.lock()) alive->clear();
        });
    });
}

std::shared_ptr<ActivityPubLoginSlot::LoginStore> ActivityPubLoginSlot::take() {
    // Ends the watch before handing over, since the taker now decides how long the store lives.
    observation_ = {};
    return std::exchange(store_, nullptr);
}

void ActivityPubLoginSlot::clear() {
    observation_ = {};
    store_.reset();
}

ActivityPubLoginSlotKey::Value ActivityPubLoginSlotKey::liveValue() {
    return std::make_shared<ActivityPubLoginSlot>();
}

ActivityPubLoginSlotKey::Value ActivityPubLoginSlotKey::testValue() {
    return std::make_shared<ActivityPubLoginSlot>();
}

} // namespace orvell
