/*
 * Collects the system's name from os-release and its kernel and architecture from uname.
 */
#include "plintha/diagnosing/SystemDetails.h"

#include <fstream>
#include <string_view>
#include <sys/utsname.h>

namespace plintha {

namespace {

std::string prettyName() {
    // The first non-empty name wins. A file that cannot be opened yields no lines, so the search
    // moves on to the next path.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            constexpr std::string_view key = "PRETTY_NAME=";
            if (!line.starts_with(key)) {
                continue;
            }
            auto value = line.substr(key.size());
            // Strips one matching pair of quotes; the length check stops a lone quote from
            // counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            if (!value.empty()) {
                return value;
            }
        }
    }
    return "Linux";
}

} // namespace

std::string SystemDetails::summary() const {
    return kernelRelease.empty() ? operatingSystem : operatingSystem + ", Linux " + kernelRelease;
}

SystemDetails SystemDetails::current() {
    SystemDetails details{prettyName(), {}, {}};
    utsname name{};
    // If uname fails, both fields stay empty and summary leaves out the kernel part.
    if (uname(&name) == 0) {
        details.kernelRelease = name.release;
        details.architecture = name.machine;
    }
    return details;
}

} // namespace plintha
