#pragma once

#include <cstddef>
#include <cstdint>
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
    // Asks the system to read `part` of bytes() in ahead, in large pieces, for a caller that is
    // about to read all of it.
    void willNeed(std::span<const std::byte> part) const;
    // Copies into `buffer` what the mapped file holds from `offset` on, as far as it goes, without
    // making the mapping's pages resident; returns how many bytes were copied. Reads the file that
    // was mapped even when another has been renamed into its place since.
    std::size_t read(std::uint64_t offset, std::span<std::byte> buffer) const;

private:
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    int descriptor_ = -1;
};

} // namespace platform
