#pragma once

#include <string>

namespace plintha {

// Facts about the system the program runs on, for the diagnostics report and feedback mails.
struct SystemDetails {
    // PRETTY_NAME of os-release, e.g. "Debian GNU/Linux 12 (bookworm)"; "Linux" when unknown.
    std::string operatingSystem;
    // e.g. "6.1.0-18-amd64"
    std::string kernelRelease;
    // e.g. "x86_64"
    std::string architecture;

    // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"
    std::string summary() const;

    static SystemDetails current();
};

} // namespace plintha
