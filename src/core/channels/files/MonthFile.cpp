#include "core/channels/files/MonthFile.h"

#include "core/channels/files/FilesChannelError.h"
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

[[noreturn]] void refuseNonRegular(const std::filesystem::path& file) {
    throw FilesChannelError::notARegularFile(file.filename().string());
}

// Month files are opened with these flags, so that what is opened is the month file itself,
// never what a link in its place points to: anyone who can write into the export folder could
// otherwise plant a link there and have listens written into another of the user's files.
// O_NONBLOCK keeps a FIFO in its place from holding the open up; for a regular file it means
// nothing.
constexpr int monthFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The opened month file's status; throws unless it opened and is a regular file.
struct stat requireRegular(const platform::FileDescriptor& descriptor, const std::filesystem::path& file,
                           const char* what) {
    if (!descriptor.isValid()) {
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR) refuseNonRegular(file);
        fail(what, file);
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) fail(what, file);
    if (!S_ISREG(status.st_mode)) refuseNonRegular(file);
    return status;
}

// Whether the first `size` bytes of the open file hold `marker`.
bool holds(int descriptor, std::size_t size, std::string_view marker, const std::filesystem::path& file) {
    std::string content(size, '\0');
    std::size_t read = 0;
    while (read < size) {
        const auto count = ::pread(descriptor, content.data() + read, size - read, static_cast<off_t>(read));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail("Cannot read export file", file);
        if (count == 0) break;
        read += static_cast<std::size_t>(count);
    }
    return std::string_view(content.data(), read).find(marker) != std::string_view::npos;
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

bool MonthFile::append(const std::filesystem::path& file, std::string_view text,
                       std::string_view unlessHolding) {
    platform::FileDescriptor descriptor(
        ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | monthFileFlags, newFileMode));
    const auto before = requireRegular(descriptor, file, "Cannot open export file");
    if (holds(descriptor.get(), static_cast<std::size_t>(before.st_size), unlessHolding, file)) return false;
    try {
        writeAll(descriptor.get(), text, file);
    } catch (...) {
        // A line cut short by a full disk would run into the next one; what was there before stays.
        (void)::ftruncate(descriptor.get(), before.st_size);
        throw;
    }
    closeWritten(descriptor, file);
    return true;
}

bool MonthFile::createNew(const std::filesystem::path& file, std::string_view text) {
    // O_EXCL fails on any name that exists, a link included; the append then refuses it.
    platform::FileDescriptor descriptor(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | monthFileFlags, newFileMode));
    if (!descriptor.isValid()) {
        if (errno == EEXIST) return false;
        fail("Cannot create export file", file);
    }
    writeAll(descriptor.get(), text, file);
    closeWritten(descriptor, file);
    return true;
}

void MonthFile::replace(const std::filesystem::path& file, std::string_view text) {
    // The rename would put a regular file in place of a link without touching its target, but a
    // month file that is no regular file is refused here as everywhere else, so the user learns of
    // it. mkostemp makes the file private; the export keeps the old file's permissions.
    struct stat existing {};
    const bool exists = ::lstat(file.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) refuseNonRegular(file);
    const auto mode = exists ? (existing.st_mode & 07777) : newFileMode;

    auto pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    platform::FileDescriptor descriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (!descriptor.isValid()) fail("Cannot create temporary export file", file);
    TemporaryFile temporary(name.data());

    if (::fchmod(descriptor.get(), mode) != 0) fail("Cannot write export file", temporary.path());
    writeAll(descriptor.get(), text, temporary.path());
    if (::fsync(descriptor.get()) != 0) fail("Cannot write export file", temporary.path());
    closeWritten(descriptor, temporary.path());
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) fail("Cannot replace export file", file);
    temporary.release();
}

std::optional<std::size_t> MonthFile::firstLineFieldCount(const std::filesystem::path& file) {
    platform::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | monthFileFlags));
    struct stat status {};
    if (!descriptor.isValid() || ::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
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
