#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// What a finished program left: its exit status (128 + the signal for a program that a signal
// ended) and what it wrote to the streams that were captured.
struct ProcessOutcome {
    int status = 0;
    std::string standardOutput{};
    std::string standardError{};
};

// Runs a program directly, never through a shell, and waits for it. Standard error is always
// captured, standard output when asked, everything else is inherited. Both pipes are read while
// the program runs, so a program that writes a lot never stalls. The program gets a process group
// of its own, so that a stop ends it together with whatever it started.
class ChildProcess {
public:
    enum class Output { inherit, capture };

    // `arguments` follow the program's path, which is its argument 0. Throws std::system_error
    // when the program cannot be started, and platform::CancellationError once `stop` is
    // requested, after the program's process group was killed and the program reaped.
    static ProcessOutcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              Output standardOutput, std::stop_token stop = {});
};

} // namespace orvell
