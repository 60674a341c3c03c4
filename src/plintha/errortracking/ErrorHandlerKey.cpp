/*
 * Supplies the error handler dependency: a new SentryReporter for live code, and for tests a
 * handler that flags its own use.
 */
#include "plintha/errortracking/ErrorHandlerKey.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/errortracking/SentryReporter.h"

namespace plintha {

namespace {
class UnimplementedErrorHandler final : public ErrorHandler {
public:
    // The error itself is ignored; being called at all is what gets reported.
    void handle(const std::exception&, const ErrorMetadata&) override {
        platform::reportUnimplemented("ErrorHandler.handle");
    }
};
} // namespace

ErrorHandlerKey::Value ErrorHandlerKey::liveValue() {
    return std::make_shared<SentryReporter>();
}

ErrorHandlerKey::Value ErrorHandlerKey::testValue() {
    return std::make_shared<UnimplementedErrorHandler>();
}

} // namespace plintha
