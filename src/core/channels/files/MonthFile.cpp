#include "core/channels/files/MonthFile.h"

#include "platform/foundation/FileDescriptor.h"
#include "plintha/coding/DataExtensions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace orvell {

namespace {

constexpr std::size_t headerProbeSize = 4096;
constexpr mode_t newFileMode = 0644;

[[noreturn]] void fail(const char* what, const std::filesystem::path& file, int error = errno) {
    throw std::filesystem::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

// One write() call for the whole text unless the system takes less, which it does for regular
// files only when the disk fills up; the rest then follows at once.
void writeAll(int descriptor, std::string_view text, const std::filesystem::path& file) {
    while (!text.empty()) {
        const auto written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write export file", file);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void closeWritten(platform::FileDescriptor& descriptor, const std::filesystem::path& file) {
    if (descriptor.close() != 0) fail("Cannot write export file", file);
}

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

} // namespace

void MonthFile::append(const std::filesystem::path& file, std::string_view text) {
    platform::FileDescriptor descriptor(
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, newFileMode));
    if (!descriptor.isValid()) fail("Cannot open export file", file);
    struct stat before {};
    if (::fstat(descriptor.get(), &before) != 0) fail("Cannot open export file", file);
    try {
        writeAll(descriptor.get(), text, file);
    } catch (...) {
        // A line cut short by a full disk would run into the next one; what was there before stays.
        (void)::ftruncate(descriptor.get(), before.st_size);
        throw;
    }
    closeWritten(descriptor, file);
}

bool MonthFile::createNew(const std::filesystem::path& file, std::string_view text) {
    platform::FileDescriptor descriptor(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode));
    if (!descriptor.isValid()) {
        if (errno == EEXIST) return false;
        fail("Cannot create export file", file);
    }
    writeAll(descriptor.get(), text, file);
    closeWritten(descriptor, file);
    return true;
}

void MonthFile::replace(const std::filesystem::path& file, std::string_view text) {
    auto pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    platform::FileDescriptor descriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (!descriptor.isValid()) fail("Cannot create temporary export file", file);
    TemporaryFile temporary(name.data());

    // mkostemp makes the file private; the export keeps the old file's permissions.
    struct stat existing {};
    const auto mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode;
    if (::fchmod(descriptor.get(), mode) != 0) fail("Cannot write export file", temporary.path());
    writeAll(descriptor.get(), text, temporary.path());
    if (::fsync(descriptor.get()) != 0) fail("Cannot write export file", temporary.path());
    closeWritten(descriptor, temporary.path());
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) fail("Cannot replace export file", file);
    temporary.release();
}

std::optional<std::size_t> MonthFile::firstLineFieldCount(const std::filesystem::path& file) {
    platform::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.isValid()) return std::nullopt;
    std::array<std::uint8_t, headerProbeSize> buffer{};
    std::size_t size = 0;
    while (size < buffer.size()) {
        const auto count = ::read(descriptor.get(), buffer.data() + size, buffer.size() - size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        size += static_cast<std::size_t>(count);
    }
    const auto text = plintha::toString(std::span(buffer.data(), size));
    if (!text) return std::nullopt;
    const auto lineEnd = text->find_first_of("\n\r\v\f");
    const std::string_view firstLine(text->data(), lineEnd == std::string::npos ? text->size() : lineEnd);
    return static_cast<std::size_t>(std::count(firstLine.begin(), firstLine.end(), ',')) + 1;
}

} // namespace orvell
