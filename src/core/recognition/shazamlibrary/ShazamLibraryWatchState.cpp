#include "core/recognition/shazamlibrary/ShazamLibraryWatchState.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

namespace orvell {

namespace {

constexpr std::uint32_t fileEvents = IN_MODIFY | IN_ATTRIB;
constexpr std::uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

std::optional<std::uint64_t> inodeOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return status.st_ino;
}

int openInotify() {
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    return descriptor;
}

} // namespace

ShazamLibraryWatchState::ShazamLibraryWatchState(std::vector<std::filesystem::path> files,
                                                 std::function<void()> onScheduleTick,
                                                 std::function<void()> replacementArmAcknowledgement)
    : files_(std::move(files)), onScheduleTick_(std::move(onScheduleTick)),
      replacementArmAcknowledgement_(std::move(replacementArmAcknowledgement)), inotify_(openInotify()) {}

RearmResult ShazamLibraryWatchState::rearm(const std::filesystem::path& file) {
    const auto found = watches_.find(file);
    const auto dropFound = [&] {
        ::inotify_rm_watch(inotify_.get(), found->second.watch);
        watches_.erase(found);
        return RearmResult::removed;
    };
    const auto inode = inodeOf(file);
    if (!inode) return found == watches_.end() ? RearmResult::unchanged : dropFound();
    if (found != watches_.end() && found->second.inode == *inode) return RearmResult::unchanged;
    const int watch = ::inotify_add_watch(inotify_.get(), file.c_str(), fileEvents);
    if (watch < 0) return found == watches_.end() ? RearmResult::unchanged : dropFound();
    if (found != watches_.end() && found->second.watch != watch) {
        ::inotify_rm_watch(inotify_.get(), found->second.watch);
    }
    watches_.insert_or_assign(file, FileWatch{watch, *inode});
    const bool armedBefore = !previouslyArmed_.insert(file).second;
    return armedBefore ? RearmResult::replacementArm : RearmResult::initialArm;
}

bool ShazamLibraryWatchState::watchFolder() {
    if (files_.empty()) return false;
    const int watch = ::inotify_add_watch(inotify_.get(), files_.front().parent_path().c_str(), folderEvents);
    if (watch < 0) return false;
    folderWatch_ = watch;
    return true;
}

void ShazamLibraryWatchState::handlePendingEvents() {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const auto count = ::read(inotify_.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        for (const char* position = buffer; position < buffer + count;) {
            inotify_event event{};
            std::memcpy(&event, position, sizeof event);
            const char* name = event.len > 0 ? position + sizeof(inotify_event) : nullptr;
            handleEvent(event.wd, event.mask, name);
            position += sizeof(inotify_event) + event.len;
        }
    }
}

void ShazamLibraryWatchState::handleEvent(int watch, std::uint32_t mask, const char* name) {
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: look at every file afresh and let the reader see what changed.
        directoryEvent();
        onScheduleTick_();
        return;
    }
    if (watch == folderWatch_) {
        if (mask & IN_IGNORED) {
            folderWatch_.reset();
        } else if (isWatchedName(name)) {
            directoryEvent();
        }
        return;
    }
    for (auto entry = watches_.begin(); entry != watches_.end(); ++entry) {
        if (entry->second.watch != watch) continue;
        if (mask & IN_IGNORED) {
            // The kernel dropped the watch with the file; the folder's event arms its successor.
            watches_.erase(entry);
        } else {
            fileEvent(entry->first, watch);
        }
        return;
    }
}

void ShazamLibraryWatchState::directoryEvent() {
    bool replaced = false;
    bool armed = false;
    for (const auto& file : files_) {
        const auto result = rearm(file);
        replaced = replaced || result == RearmResult::replacementArm;
        armed = armed || result == RearmResult::initialArm || result == RearmResult::replacementArm;
    }
    // The tick first: whoever waits for the acknowledgement finds the change already scheduled.
    if (armed) onScheduleTick_();
    if (replaced && replacementArmAcknowledgement_) replacementArmAcknowledgement_();
}

void ShazamLibraryWatchState::fileEvent(const std::filesystem::path& file, int watch) {
    const auto found = watches_.find(file);
    if (found == watches_.end() || found->second.watch != watch) return;
    // Events of a file that was replaced or deleted meanwhile are the folder's business.
    if (inodeOf(file) == found->second.inode) onScheduleTick_();
}

bool ShazamLibraryWatchState::isWatchedName(const char* name) const {
    if (name == nullptr) return false;
    const std::string_view entry(name);
    for (const auto& file : files_) {
        if (file.filename() == entry) return true;
    }
    return false;
}

} // namespace orvell
