#pragma once

#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"
#include "core/recognition/shazamlibrary/ShazamLibraryReader.h"
#include "platform/concurrency/Task.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace orvell {

// Keeps the history in step with the Shazam library while "mirrorNewShazamEntries" is on: each
// time the library changes, the entries above the last store key seen (the high-water mark,
// "lastShazamLibraryPK") are imported. Thread-safe; its work runs on tasks of its own.
class ShazamLibraryMirrorService {
public:
    static constexpr std::string_view mirrorSettingKey = "mirrorNewShazamEntries";
    static constexpr std::string_view highWaterMarkKey = "lastShazamLibraryPK";

    // `importer` must outlive the service.
    ShazamLibraryMirrorService(const ShazamLibraryImporter& importer, ShazamLibraryReader reader,
                               std::shared_ptr<platform::UserDefaults> defaults);
    ~ShazamLibraryMirrorService();

    ShazamLibraryMirrorService(const ShazamLibraryMirrorService&) = delete;
    ShazamLibraryMirrorService& operator=(const ShazamLibraryMirrorService&) = delete;

    // With the setting on: ends a running observation, synchronises once and then watches the
    // library for changes. Returns after that first synchronisation; call it off the main queue.
    // Returns at once with the setting off (a running mirror is left alone) and while another
    // start is in progress. A request on `stop` while it runs acts as stop(), so that a caller
    // who is going away (the program quitting) need not wait for a large first import.
    void startIfEnabled(std::stop_token stop = {});

    // Cancels the start in progress and the observation; returns at once, and work that is
    // running ends at its next check.
    void stop();

    // One synchronisation: imports the entries above the high-water mark and moves the mark past
    // them, unless an entry failed to store. Dropped while another one runs. Never throws.
    void runSync(std::stop_token stop = {});

private:
    void observe(std::stop_token stop);
    // Expects mutex_ to be held.
    void retireTasks();

    const ShazamLibraryImporter& importer_;
    ShazamLibraryReader reader_;
    std::shared_ptr<platform::UserDefaults> defaults_;

    std::mutex mutex_;
    std::optional<platform::Task> observationTask_;
    std::optional<platform::Task> initialSyncTask_;
    // Cancelled tasks that may still be finishing their work; joined before the next start and at
    // the end, so that stop() never waits.
    std::vector<platform::Task> retiredTasks_;
    bool isSyncing_ = false;
    bool isStarting_ = false;
    bool stoppedWhileStarting_ = false;
    bool restartRequested_ = false;
};

} // namespace orvell
