#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace orvell {

// Ends a stalled recognition daemon ("shazamd") so that its supervisor starts it afresh. The
// matcher of this build runs inside the application, so normally no such daemon exists and
// recovery reports false; the service then simply carries on.
struct ShazamdRecovery {
    // Kills every process named "shazamd"; true when that succeeded. Blocks until the programs it
    // runs have exited; callable from any thread, calls are independent.
    std::function<bool()> recover;

    // The programs recovery runs, each started directly with a fixed argument list.
    struct Programs {
        std::filesystem::path pgrep = "/usr/bin/pgrep";
        std::filesystem::path killall = "/usr/bin/killall";
    };

    static ShazamdRecovery running(Programs programs);
};

// The identifier of the running daemon as `pgrep -x shazamd` prints it first; none when pgrep
// cannot be started or prints nothing usable. Only for the log line.
std::optional<std::int32_t> findShazamdPID(const std::filesystem::path& pgrep);

// Live: running(Programs{}). Test: reports "ShazamdRecovery.recover" and answers false.
struct ShazamdRecoveryKey {
    using Value = ShazamdRecovery;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
