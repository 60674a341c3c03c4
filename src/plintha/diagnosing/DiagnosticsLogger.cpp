/*
 * Writes log entries to a file from a background thread and reads them back. record() queues an
 * entry under the mutex and signals; the writer takes the whole queue as one batch, writes it with
 * the lock released and signals again. setup() has to succeed first, since it moves the former log
 * aside, opens the file and starts the writer. entries() and the destructor wait until both queue
 * and batch are done before they go on.
 */
#include "plintha/diagnosing/DiagnosticsLogger.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>

namespace plintha {

namespace {

nlohmann::json toJson(const DiagnosticsLogEntry& entry) {
    // The file holds whole milliseconds, so any finer part of a time is lost when it is read back.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(entry.time.time_since_epoch()).count();
    return {
        {"time", milliseconds}, {"location", entry.location}, {"text", entry.text}, {"error", entry.isError}};
}

DiagnosticsLogEntry fromJson(const nlohmann::json& json) {
    return {platform::Date(std::chrono::milliseconds(json.at("time").get<std::int64_t>())),
            json.at("location").get<std::string>(), json.at("text").get<std::string>(),
            json.at("error").get<bool>()};
}

// Lines that cannot be read back are skipped.
std::vector<DiagnosticsLogEntry> readEntries(const std::filesystem::path& file) {
    std::vector<DiagnosticsLogEntry> entries;
    std::ifstream input(file, std::ios::binary);
    for (std::string line; input && std::getline(input, line);) {
        // With exceptions turned off, a broken line, such as one cut short by a kill, yields a
        // discarded value.
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_discarded()) {
            continue;
        }
        // Valid JSON can still lack a key or hold a wrong type, which at() and get() report by
        // throwing.
        try {
            entries.push_back(fromJson(json));
        } catch (const nlohmann::json::exception&) {
            continue;
        }
    }
    return entries;
}

} // namespace

DiagnosticsLogger::DiagnosticsLogger(std::filesystem::path file, std::uintmax_t sizeLimit)
    : file_(std::move(file)), sizeLimit_(sizeLimit) {}

DiagnosticsLogger::~DiagnosticsLogger() {
    if (writer_.joinable()) {
        waitUntilWritten();
        writer_.request_stop();
        writer_.join();
    }
}

void DiagnosticsLogger::setup() {
    std::lock_guard lock(mutex_);
    // A repeated run of the steps below would move the current log over the previous one.
    if (isSetUp_) {
        return;
    }
    std::filesystem::create_directories(file_.parent_path());
    if (std::filesystem::exists(file_)) {
        std::filesystem::rename(file_, previousFile());
    }
    stream_.open(file_, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream_) {
        // A failed open need not set errno; EIO keeps the exception from carrying a code that
        // means success.
        const std::error_code error(errno != 0 ? errno : EIO, std::generic_category());
        throw std::filesystem::filesystem_error("Cannot create the diagnostics log", file_, error);
    }
    // Set only after the file is open, so a failed call can be repeated. The new thread blocks on
    // the mutex until this function returns.
    isSetUp_ = true;
    writer_ = std::jthread([this](std::stop_token stop) { write(std::move(stop)); });
}

void DiagnosticsLogger::record(DiagnosticsLogEntry entry) {
    {
        std::lock_guard lock(mutex_);
        if (!isSetUp_) {
            return;
        }
        queue_.push_back(std::move(entry));
    }
    // Writer and waiting readers share this condition variable, so notify_one could wake a reader
    // and leave the writer asleep.
    changed_.notify_all();
}

bool DiagnosticsLogger::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, as the writer empties it before it writes. Without setup()
    // both conditions hold at once.
    changed_.wait(lock, [this] { return queue_.empty() && writing_ == 0; });
    return isSetUp_;
}

std::vector<DiagnosticsLogEntry> DiagnosticsLogger::entries() {
    if (!waitUntilWritten()) {
        return {};
    }
    return readEntries(file_);
}

std::vector<DiagnosticsLogEntry> DiagnosticsLogger::previousEntries() const {
    return readEntries(previousFile());
}

std::filesystem::path DiagnosticsLogger::previousFile() const {
    auto previous = file_;
    previous.replace_filename(file_.stem().string() + ".previous" + file_.extension().string());
    return previous;
}

void DiagnosticsLogger::write(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [this] { return !queue_.empty(); });
        // The wait ends with an empty queue only on a stop request, so queued entries are still
        // written before the thread ends.
        if (queue_.empty()) {
            return;
        }
        std::deque<DiagnosticsLogEntry> batch;
        batch.swap(queue_);
        // Set under the same lock as the swap, so no waiter finds the queue empty while the batch
        // is still uncounted.
        writing_ = batch.size();
        lock.unlock();
        for (const auto& entry : batch) {
            // Invalid UTF-8 is replaced because dump() would otherwise throw, and an exception
            // leaving this thread ends the program.
            const auto line =
                toJson(entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
            stream_ << line;
            size_ += line.size();
        }
        stream_.flush();
        if (size_ > sizeLimit_) {
            dropOldestEntries();
        }
        lock.lock();
        writing_ = 0;
        changed_.notify_all();
    }
}

void DiagnosticsLogger::dropOldestEntries() {
    stream_.close();
    std::vector<std::string> lines;
    {
        std::ifstream input(file_, std::ios::binary);
        for (std::string line; std::getline(input, line);) {
            lines.push_back(std::move(line));
        }
    }
    auto kept = lines.end();
    std::uintmax_t keptSize = 0;
    // Walks back from the newest line, counting one byte more for each newline. With a limit of
    // 2000 and lines of 99 characters, ten lines stay. Stopping at half leaves room, so the next
    // batch need not trim again.
    while (kept != lines.begin() && keptSize + std::prev(kept)->size() + 1 <= sizeLimit_ / 2) {
        --kept;
        keptSize += kept->size() + 1;
    }
    stream_.open(file_, std::ios::out | std::ios::trunc | std::ios::binary);
    for (auto line = kept; line != lines.end(); ++line) {
        stream_ << *line << '\n';
    }
    stream_.flush();
    size_ = keptSize;
}

} // namespace plintha
