#include "plintha/errortracking/SentryReporter.h"

#include "plintha/errortracking/SentryClient.h"

namespace plintha {

void SentryReporter::handle(const std::exception& error, const ErrorMetadata& metadata) {
    if (const auto client = SentryClient::current()) {
        client->captureError(error, metadata);
    }
}

} // namespace plintha
