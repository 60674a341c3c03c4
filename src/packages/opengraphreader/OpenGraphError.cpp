/*
 * Builds the exception's what() text from the failure's case before the base class is constructed,
 * and keeps the case itself for callers to branch on.
 */
#include "packages/opengraphreader/OpenGraphError.h"

namespace opengraphreader {

namespace {

std::string description(OpenGraphError::Case errorCase, const std::string& parserMessage) {
    switch (errorCase) {
    case OpenGraphError::Case::parsingError:
        // Only this case uses the parser's message; with the others it is dropped.
        return "parsingError(" + parserMessage + ")";
    case OpenGraphError::Case::fetchError:
        return "fetchError";
    case OpenGraphError::Case::invalidResponse:
        return "invalidResponse";
    }
    return "unknown";
}

} // namespace

OpenGraphError::OpenGraphError(Case errorCase, std::string parserMessage)
    : std::runtime_error(description(errorCase, parserMessage)), case_(errorCase) {}

} // namespace opengraphreader
