#pragma once

namespace orvell {

// Implemented by the channel that keeps the monthly export files, so that the registry can have
// them rewritten in full (after the enriching channels changed, which changes their columns).
class ExportFilesChannel {
public:
    virtual ~ExportFilesChannel() = default;

    // Rewrites the file of every month that has listens; throws what went wrong.
    virtual void regenerateAllMonthFiles() const = 0;
};

} // namespace orvell
