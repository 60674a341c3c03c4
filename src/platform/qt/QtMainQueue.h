#pragma once

#include "platform/concurrency/MainQueue.h"

namespace platform {

// The live main queue: jobs run on the Qt event loop of the QCoreApplication's thread.
class QtMainQueue final : public MainQueue {
public:
    // Jobs posted while no QCoreApplication exists (during shutdown) are dropped.
    void post(Job job) override;
    bool isCurrent() const override;
};

} // namespace platform
