#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace platform {

// A whole file mapped read-only into memory. Its pages are read from the file as they are first
// touched and, being clean, can be given back by the system at any time. Throws std::system_error
// when the file cannot be opened or mapped.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::byte> bytes() const { return {data_, size_}; }

private:
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace platform
