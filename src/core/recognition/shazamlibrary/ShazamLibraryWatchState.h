#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orvell {

// The outcome of (re)arming the watch of one file.
enum class RearmResult {
    unchanged,
    // Watched for the first time.
    initialArm,
    // Watched again after the file was replaced, or after it went and came back.
    replacementArm,
    // The file went; its watch is dropped.
    removed,
};

// The inotify watches over the Shazam library store's files and their folder. A write to a
// watched file asks for a tick; a file that appears, goes or is replaced in the folder gets its
// watch renewed, and one that was (re)armed asks for a tick too. Used by one thread at a time.
class ShazamLibraryWatchState {
public:
    // Throws std::system_error when no inotify instance can be had.
    ShazamLibraryWatchState(std::vector<std::filesystem::path> files, std::function<void()> onScheduleTick,
                            std::function<void()> replacementArmAcknowledgement);

    // Readable while events wait.
    int descriptor() const { return inotify_.get(); }

    RearmResult rearm(const std::filesystem::path& file);
    // Watches the first file's folder for the files coming, going and being replaced; false when
    // the folder cannot be watched.
    bool watchFolder();
    bool isWatching() const { return !watches_.empty() || folderWatch_.has_value(); }

    // Acts on every event waiting on the descriptor; returns at once when there is none.
    void handlePendingEvents();

private:
    struct FileWatch {
        int watch;
        std::uint64_t inode;
    };

    void handleEvent(int watch, std::uint32_t mask, const char* name);
    void directoryEvent();
    void fileEvent(const std::filesystem::path& file, int watch);
    bool isWatchedName(const char* name) const;

    std::vector<std::filesystem::path> files_;
    std::function<void()> onScheduleTick_;
    std::function<void()> replacementArmAcknowledgement_;
    platform::FileDescriptor inotify_;
    std::map<std::filesystem::path, FileWatch> watches_;
    // Never shrinks, so a file that goes and comes back counts as replaced.
    std::set<std::filesystem::path> previouslyArmed_;
    std::optional<int> folderWatch_;
};

} // namespace orvell
