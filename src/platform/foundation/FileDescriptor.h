#pragma once

#include <unistd.h>

#include <utility>

namespace platform {

// Owns one open descriptor and closes it when it goes, whatever way the scope ends; negative
// means none.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isValid() const { return descriptor_ >= 0; }
    // Closes now so the caller sees the error, which for a written file can be the write's.
    int close() { return ::close(std::exchange(descriptor_, -1)); }

private:
    int descriptor_;
};

} // namespace platform
