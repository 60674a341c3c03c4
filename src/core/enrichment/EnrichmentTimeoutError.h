#pragma once

#include <exception>

namespace orvell {

// A lookup of the enrichment queue took longer than its time-out and was abandoned.
class EnrichmentTimeoutError : public std::exception {
public:
    const char* what() const noexcept override { return "EnrichmentTimeoutError()"; }
};

} // namespace orvell
