#pragma once

#include "core/features/activitypublogin/ActivityPubAuthFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"

#include <memory>

namespace orvell {

// The ActivityPub login that its pane left while the login was under way. Kept here, its store
// still hears the browser's callback and stores the account, until the login has ended or a new
// ActivityPub pane takes it up again. Main queue.
class ActivityPubLoginSlot : public std::enable_shared_from_this<ActivityPubLoginSlot> {
public:
    using LoginStore = platform::Store<ActivityPubAuthFeature>;

    // Keeps `store` while its login is under way (connecting, in the browser, exchanging the code);
    // a store with no login under way is let go at once.
    void keep(std::shared_ptr<LoginStore> store);
    // The kept store, or nothing; the slot is empty afterwards.
    std::shared_ptr<LoginStore> take();
    // Lets a kept login go, as the application does when it quits.
    void clear();

    static bool isUnderWay(const ActivityPubAuthFeature::AuthStatus& status);

private:
    std::shared_ptr<LoginStore> store_;
    platform::StoreObservation observation_;
};

// Live and test: an empty slot of its own; the application sets the one it clears at quit.
struct ActivityPubLoginSlotKey {
    using Value = std::shared_ptr<ActivityPubLoginSlot>;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
