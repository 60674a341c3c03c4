/*
 * Turns a bundle's entries and a few facts about the process into the values that identify the
 * program. The overloads with parameters do the work and keep nothing, which lets them run on any
 * bundle, file or variable value. The overloads without parameters feed them the real sources and
 * hold the result in a function-local static. An identity therefore has to be installed before the
 * first read of a value that depends on it.
 */
#include "plintha/appdetails/AppDetails.h"

#include "plintha/appdetails/BundleInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace plintha {

namespace {

// A missing key and a value of another kind both end in the fallback: a version stored as the
// double 2.1 is not turned into text.
std::string infoText(const BundleInfoProviding& bundle, std::string_view key, std::string_view fallback) {
    if (const auto value = bundle.object(key)) {
        if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    }
    return std::string(fallback);
}

// Empty when the file cannot be examined or reports neither time, which lets buildDate go on to
// its next candidate.
std::optional<platform::Date> fileCreationDate(const std::filesystem::path& path) {
    struct statx attributes {};
    // With flags 0 a symbolic link is followed, so for /proc/self/exe the times are those of the
    // executable itself. The mask only asks for the two times; stx_mask tells afterwards which
    // were filled in.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &attributes) != 0) return std::nullopt;
    // Many file systems keep no birth time; the modification time is the next best build stamp.
    const statx_timestamp* time = nullptr;
    if (attributes.stx_mask & STATX_BTIME) {
        time = &attributes.stx_btime;
    } else if (attributes.stx_mask & STATX_MTIME) {
        time = &attributes.stx_mtime;
    } else {
        return std::nullopt;
    }
    return platform::Date(std::chrono::duration_cast<platform::Date::duration>(
        std::chrono::seconds(time->tv_sec) + std::chrono::nanoseconds(time->tv_nsec)));
}

} // namespace

std::string AppDetails::idString(const BundleInfoProviding& bundle) {
    return bundle.bundleIdentifier().value_or("notABundle");
}

std::string AppDetails::name(const BundleInfoProviding& bundle) {
    return infoText(bundle, bundleNameKey, "unknown");
}

std::string AppDetails::version(const BundleInfoProviding& bundle) {
    return infoText(bundle, bundleShortVersionKey, "0.0.0");
}

std::string AppDetails::build(const BundleInfoProviding& bundle) {
    return infoText(bundle, bundleVersionKey, "0");
}

// A bundle without entries gives "0.0.0 (0)", since both parts bring their own fallback.
std::string AppDetails::versionWithBuild(const BundleInfoProviding& bundle) {
    return version(bundle) + " (" + build(bundle) + ")";
}

std::string AppDetails::details(const BundleInfoProviding& bundle, long processID) {
    return idString(bundle) + " / " + versionWithBuild(bundle) + " / PID: " + std::to_string(processID);
}

platform::Date AppDetails::buildDate(const std::vector<std::filesystem::path>& candidates,
                                     platform::Date fallback) {
    for (const auto& candidate : candidates) {
        if (const auto date = fileCreationDate(candidate)) return *date;
    }
    return fallback;
}

bool AppDetails::isPreviewBuild(const char* previewVariableValue) {
    return previewVariableValue != nullptr && std::string_view(previewVariableValue) == "1";
}

bool AppDetails::isSandboxed(const std::filesystem::path& probe) {
    return access(probe.c_str(), W_OK) != 0;
}

// The static is initialised once even when several threads arrive together, and the returned
// reference stays valid afterwards. main() hands out a copy that lives until the string has been
// built from it.
const std::string& AppDetails::idString() {
    static const std::string value = idString(BundleInfo::main());
    return value;
}

const std::string& AppDetails::name() {
    static const std::string value = name(BundleInfo::main());
    return value;
}

const std::string& AppDetails::version() {
    static const std::string value = version(BundleInfo::main());
    return value;
}

const std::string& AppDetails::build() {
    static const std::string value = build(BundleInfo::main());
    return value;
}

const std::string& AppDetails::versionWithBuild() {
    static const std::string value = versionWithBuild(BundleInfo::main());
    return value;
}

const std::string& AppDetails::details() {
    static const std::string value = details(BundleInfo::main(), static_cast<long>(getpid()));
    return value;
}

// The fallback time is taken on the first call and kept with the result, so the date stays the
// same even when the executable's times cannot be read.
platform::Date AppDetails::buildDate() {
    static const platform::Date value = buildDate({"/proc/self/exe"}, std::chrono::system_clock::now());
    return value;
}

// A change to the environment after the first call has no effect.
bool AppDetails::isPreviewBuild() {
    static const bool value = isPreviewBuild(std::getenv("XCODE_RUNNING_FOR_PREVIEWS"));
    return value;
}

bool AppDetails::isSandboxed() {
    static const bool value = isSandboxed("/tmp/sandbox_test");
    return value;
}

} // namespace plintha
