/*
 * Hands the description to std::runtime_error, whose what() returns it, and keeps the kind and key
 * path for callers.
 */
#include "packages/urlschemerouter/QueryItemDecodingError.h"

namespace urlschemerouter {

QueryItemDecodingError::QueryItemDecodingError(Kind kind, std::vector<std::string> codingPath,
                                               std::string debugDescription)
    : std::runtime_error(std::move(debugDescription)), kind_(kind), codingPath_(std::move(codingPath)) {}

} // namespace urlschemerouter
