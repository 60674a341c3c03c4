/*
 * Opens a file once and serves it in two ways: through a read-only mapping, and through reads on
 * the same descriptor, which stays open as long as the object does.
 */
#include "platform/matching/MappedFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int descriptor) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (descriptor >= 0) ::close(descriptor);
    throw std::system_error(error, std::generic_category(), path.string());
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (descriptor_ < 0) fail(path, descriptor_);
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) fail(path, descriptor_);
    size_ = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null `data_` and gives an empty
    // span.
    if (size_ > 0) {
        void* address = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, descriptor_, 0);
        if (address == MAP_FAILED) fail(path, descriptor_);
        data_ = static_cast<const std::byte*>(address);
        // Lookups touch a few bytes here and there; reading the pages around each would make most of
        // the file resident after a few lookups.
        ::madvise(address, size_, MADV_RANDOM);
    }
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<std::byte*>(data_), size_);
    ::close(descriptor_);
}

void MappedFile::willNeed(std::span<const std::byte> part) const {
    if (part.empty()) return;
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // madvise needs an address on a page boundary. With pages of 4096 bytes, a part starting at
    // 10000 is advised from 8192, and the length grows by the 1808 bytes in between.
    const auto first = static_cast<std::size_t>(part.data() - data_) / pageSize * pageSize;
    ::madvise(const_cast<std::byte*>(data_) + first,
              static_cast<std::size_t>(part.data() - data_) + part.size() - first, MADV_WILLNEED);
}

std::size_t MappedFile::read(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t copied = 0;
    while (copied < buffer.size()) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads do not
        // disturb one another.
        const auto got = ::pread(descriptor_, buffer.data() + copied, buffer.size() - copied,
                                 static_cast<off_t>(offset + copied));
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, leaving the caller a count shorter than
        // the buffer.
        if (got <= 0) break;
        copied += static_cast<std::size_t>(got);
    }
    return copied;
}

} // namespace platform
