#pragma once

#include "plintha/errortracking/ErrorHandler.h"

namespace plintha {

// Sends errors to error tracking through the current SentryClient; does nothing while error
// tracking is off. Safe from any thread.
class SentryReporter final : public ErrorHandler {
public:
    void handle(const std::exception& error, const ErrorMetadata& metadata) override;
};

} // namespace plintha
