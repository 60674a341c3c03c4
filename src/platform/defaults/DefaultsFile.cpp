/*
 * Loads and saves a settings dictionary as one JSON file. A read returns the values with a
 * FileStamp, by which a caller can tell whether the file has changed since; a file that is too
 * large or does not decode is renamed aside, and the read yields empty values. A write fills a
 * temporary file next to the target and renames it into place, so other processes see either the
 * old content or the new. Failures are logged and reported through the return value.
 */
#include "platform/defaults/DefaultsFile.h"

#include "platform/defaults/DefaultsJson.h"
#include "platform/foundation/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

FileStamp stampOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

std::string errorText(int error) {
    return std::strerror(error);
}

// Reads up to one byte past `limit`, so that a file grown past it since its size was taken shows.
bool readAll(int descriptor, std::string& text, std::size_t limit) {
    char buffer[16 * 1024];
    while (text.size() <= limit) {
        // The loop condition keeps the requested size at 1 or more, so a count of 0 can only mean
        // the end of the file. With a limit of 100, the text stops growing at 101 bytes, which
        // read() recognizes as too large.
        const auto count = ::read(descriptor, buffer, std::min(sizeof buffer, limit + 1 - text.size()));
        if (count == 0) return true;
        if (count < 0) {
            // A signal interrupted the call before any data was read; trying again loses nothing.
            if (errno == EINTR) continue;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const auto count = ::write(descriptor, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may accept only part of the text, so the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace

DefaultsFile::DefaultsFile(std::filesystem::path path)
    : path_(std::move(path)), logger_("platform", "UserDefaults") {}

std::optional<FileStamp> DefaultsFile::stamp() const {
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) return std::nullopt;
    return stampOf(status);
}

DefaultsFile::Contents DefaultsFile::read() const {
    // Not blocking, so that opening a FIFO does not wait for a writer; it is refused below.
    FileDescriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        // A file that does not exist yet is a normal start, not an error: no values, no stamp and
        // no log entry.
        if (error == ENOENT) return {{}, std::nullopt};
        logger_.error("Could not open " + path_.string() + ": " + errorText(error));
        // The stamp of what could not be read, so it is tried again only once it changes.
        return {{}, stamp()};
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the stamp describes the file being read even if
    // another one is renamed over it meanwhile.
    if (::fstat(file.get(), &status) != 0) {
        const int error = errno;
        logger_.error("Could not read " + path_.string() + ": " + errorText(error));
        return {{}, stamp()};
    }
    // A FIFO would never end, nor would a link to a device such as /dev/zero.
    if (!S_ISREG(status.st_mode)) {
        logger_.error("Could not read " + path_.string() + ": not a regular file");
        return {{}, stamp()};
    }
    std::string text;
    if (!readAll(file.get(), text, maxFileBytes)) {
        const int error = errno;
        logger_.error("Could not read " + path_.string() + ": " + errorText(error));
        return {{}, stamp()};
    }
    // The status was taken before reading, so a change made during the read leaves this stamp
    // outdated and shows up at the next comparison.
    const auto stamp = stampOf(status);
    // An oversized text is not decoded at all and takes the same path as a damaged one.
    auto values = text.size() > maxFileBytes ? std::nullopt : decodeDefaultsJson(text);
    if (!values) {
        auto setAside = keepCorruptAside(stamp);
        // Stamps the path anew, as the damaged file has normally been moved away or replaced by
        // now.
        return {{}, this->stamp(), std::move(setAside)};
    }
    return {std::move(*values), stamp};
}

std::optional<std::filesystem::path> DefaultsFile::keepCorruptAside(const FileStamp& corrupt) const {
    // Another process may have replaced the file since it was read; its new version stays.
    const auto current = stamp();
    // A replacement by rename brings another inode, so comparing device and inode tells the file
    // that was read from a newer one.
    if (!current || current->device != corrupt.device || current->inode != corrupt.inode) return std::nullopt;

    auto aside = std::filesystem::path(path_.string() + ".corrupt");
    // Earlier damaged files are kept: the names tried are .corrupt, .corrupt-2, .corrupt-3 and so
    // on.
    for (int number = 2; std::filesystem::exists(aside); ++number) {
        aside = path_.string() + ".corrupt-" + std::to_string(number);
    }
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
        logger_.error("The settings file " + path_.string() +
                      " is damaged and could not be moved aside: " + errorText(errno));
        return std::nullopt;
    }
    logger_.error("The settings file " + path_.string() + " is damaged; kept it as " + aside.string() +
                  " and started with empty settings");
    return aside;
}

std::optional<FileStamp> DefaultsFile::write(const DefaultsDictionary& values) const {
    const auto folder = path_.parent_path();
    std::error_code error;
    if (std::filesystem::create_directories(folder, error)) {
        // Only a folder created here is restricted to its owner; an existing one keeps its
        // permissions. An error from either call is not checked, since an unusable folder makes
        // the creation below fail.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }

    // The temporary file sits in the target's folder because rename is atomic only within one file
    // system. mkostemp replaces the X characters in place, so the string then holds the real name.
    auto temporaryPath = path_.string() + ".XXXXXX";
    FileDescriptor temporary(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    const bool created = temporary.get() >= 0;
    const auto failed = [&](std::string_view step) -> std::optional<FileStamp> {
        // Read before unlink and the logging, which could change errno.
        const int error = errno;
        if (created) ::unlink(temporaryPath.c_str());
        logger_.error("Could not save the settings file " + path_.string() + " (" + std::string(step) +
                      "): " + errorText(error));
        return std::nullopt;
    };
    if (!created) return failed("create");

    struct stat status {};
    if (::fchmod(temporary.get(), S_IRUSR | S_IWUSR) != 0) return failed("chmod");
    if (!writeAll(temporary.get(), encodeDefaultsJson(values))) return failed("write");
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(temporary.get()) != 0) return failed("sync");
    // Taken after the last write, so size and modification time are final. The rename keeps them
    // and the inode, so the stamp also fits the file under its final name.
    if (::fstat(temporary.get(), &status) != 0) return failed("stat");
    if (temporary.close() != 0) return failed("close");
    if (::rename(temporaryPath.c_str(), path_.c_str()) != 0) return failed("rename");

    // The rename is only durable once the folder itself is synced.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here is ignored, as the new file is already in place and readable.
    if (directory.get() >= 0) ::fsync(directory.get());
    return stampOf(status);
}

} // namespace platform
