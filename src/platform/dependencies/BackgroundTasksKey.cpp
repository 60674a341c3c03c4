/*
 * Both contexts build a separate OwnedTasks per call; the cached default makes later reads share
 * it.
 */
#include "platform/dependencies/BackgroundTasksKey.h"

namespace platform {

BackgroundTasksKey::Value BackgroundTasksKey::liveValue() {
    return std::make_shared<OwnedTasks>();
}

BackgroundTasksKey::Value BackgroundTasksKey::testValue() {
    return std::make_shared<OwnedTasks>();
}

} // namespace platform
