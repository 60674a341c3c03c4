#pragma once

#include "plintha/diagnosing/DiagnosticsLogEntry.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace plintha {

// Keeps this run's diagnostics log in a file, one JSON object per line. Entries are written on a
// thread of the logger's own, so recording one costs the caller no file access. A program that
// runs for weeks must not fill the disk or make a report nobody can open: past `sizeLimit` bytes
// the oldest entries go, leaving about half the limit.
class DiagnosticsLogger {
public:
    static constexpr std::uintmax_t defaultSizeLimit = 4 * 1024 * 1024;

    explicit DiagnosticsLogger(std::filesystem::path file, std::uintmax_t sizeLimit = defaultSizeLimit);
    // Writes what is still queued, then stops the writer.
    ~DiagnosticsLogger();

    DiagnosticsLogger(const DiagnosticsLogger&) = delete;
    DiagnosticsLogger& operator=(const DiagnosticsLogger&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The previous run's log beside this one's: "diagnostics.previous.log" for "diagnostics.log".
    std::filesystem::path previousFile() const;

    // Starts the run's log with an empty file, creating its folder; the log of the run before,
    // which may have crashed or been killed, is kept as previousFile() in place of an older one.
    // Throws std::filesystem::filesystem_error when the file cannot be made. Once it has
    // succeeded, further calls keep the log as it is.
    void setup();

    // Queues the entry for writing. Entries recorded before a successful setup() are dropped.
    void record(DiagnosticsLogEntry entry);

    // Every entry written so far, after the queued ones were written. Lines that cannot be read
    // back are skipped.
    std::vector<DiagnosticsLogEntry> entries();
    // The entries of the previous run's log; none when there is none.
    std::vector<DiagnosticsLogEntry> previousEntries() const;

private:
    // False when the log was never set up.
    bool waitUntilWritten();
    void write(std::stop_token stop);
    // Expects the writer's stream to be idle.
    void dropOldestEntries();

    const std::filesystem::path file_;
    const std::uintmax_t sizeLimit_;
    // Bytes in the file; touched by the writer thread only after setup().
    std::uintmax_t size_ = 0;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<DiagnosticsLogEntry> queue_;
    // Entries taken off the queue but not yet written.
    std::size_t writing_ = 0;
    bool isSetUp_ = false;
    std::ofstream stream_;
    std::jthread writer_;
};

} // namespace plintha
