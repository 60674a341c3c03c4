/*
 * Takes a non-blocking flock on a file and hands it to the caller as an object whose descriptor
 * holds the lock.
 */
#include "platform/foundation/ExclusiveFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>

namespace platform {

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::tryAcquire(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would
    // prolong the lock.
    auto lock = std::make_unique<ExclusiveFileLock>(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock->descriptor_.isValid()) {
        throw std::filesystem::filesystem_error("Cannot open the lock file", file,
                                                std::error_code(errno, std::generic_category()));
    }
    while (::flock(lock->descriptor_.get(), LOCK_EX | LOCK_NB) != 0) {
        // Returning destroys `lock` and closes this descriptor; the other holder's lock is
        // unaffected. EINTR just tries again.
        if (errno == EWOULDBLOCK) return nullptr;
        if (errno != EINTR) {
            throw std::filesystem::filesystem_error("Cannot lock the lock file", file,
                                                    std::error_code(errno, std::generic_category()));
        }
    }
    return lock;
}

} // namespace platform
