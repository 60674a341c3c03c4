#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <filesystem>
#include <memory>

namespace platform {

// An exclusive advisory lock (flock) on a file, held while the object lives. The kernel drops it
// with the descriptor, so a process that is killed or crashes never leaves it behind.
class ExclusiveFileLock {
public:
    // Takes the lock on `file`, creating the file and its folder when missing; null when another
    // holder has it. Throws std::filesystem::filesystem_error when the file cannot be opened.
    static std::unique_ptr<ExclusiveFileLock> tryAcquire(const std::filesystem::path& file);

    // Owns `descriptor`, locked or not.
    explicit ExclusiveFileLock(int descriptor) : descriptor_(descriptor) {}

private:
    FileDescriptor descriptor_;
};

} // namespace platform
