#include "core/recognition/ShazamdRecovery.h"

#include "platform/dependencies/Unimplemented.h"
#include "plintha/appdetails/BundleLogger.h"
#include "plintha/diagnosing/DiagnosticsManager.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/UnicodeText.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace orvell {

namespace {

constexpr std::string_view category = "ShazamdRecoveryKey";

// How a finished program ended: its exit status, or the signal that ended it.
int terminationStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return -1;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// A started program, or why it could not be started.
struct Spawned {
    pid_t pid = 0;
    // An errno value; 0 once started.
    int error = 0;
};

// Starts `program` with `arguments` directly, never through a shell.
Spawned spawn(const std::filesystem::path& program, std::vector<std::string> arguments,
              posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    arguments.insert(arguments.begin(), program.filename().string());
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    Spawned spawned;
    spawned.error = posix_spawn(&spawned.pid, program.c_str(), actions, nullptr, argv.data(), environ);
    return spawned;
}

// The program's whole standard output; none when it could not be started.
std::optional<std::string> outputOf(const std::filesystem::path& program,
                                    std::vector<std::string> arguments) {
    std::array<int, 2> pipe{};
    if (pipe2(pipe.data(), O_CLOEXEC) != 0) return std::nullopt;
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), pipe[1], STDOUT_FILENO);
    const auto started = spawn(program, std::move(arguments), actions.get());
    close(pipe[1]);
    if (started.error != 0) {
        close(pipe[0]);
        return std::nullopt;
    }
    std::string output;
    std::array<char, 512> chunk{};
    for (;;) {
        const auto count = read(pipe[0], chunk.data(), chunk.size());
        if (count > 0) {
            output.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe[0]);
    terminationStatus(started.pid);
    return output;
}

bool isWhitespaceOrLineBreak(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

std::string firstLine(const std::string& output) {
    auto begin = output.begin();
    auto end = output.end();
    while (begin != end && isWhitespaceOrLineBreak(*begin))
        ++begin;
    while (end != begin && isWhitespaceOrLineBreak(*(end - 1)))
        --end;
    return std::string(begin, std::find(begin, end, '\n'));
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void logLaunchFailure(const std::string& message) {
    plintha::DiagnosticsManager::log("🔴 " + message);
    plintha::bundleLogger(std::string(category)).error(message);
}

bool recover(const ShazamdRecovery::Programs& programs) {
    const auto pid = findShazamdPID(programs.pgrep);
    const auto started = spawn(programs.killall, {"-9", "shazamd"}, nullptr);
    if (started.error != 0) {
        logLaunchFailure("Failed to launch killall shazamd: " +
                         std::generic_category().message(started.error));
        return false;
    }
    const int status = terminationStatus(started.pid);
    if (status != 0) {
        plintha::logWarning(category, "killall shazamd exited with status " + std::to_string(status));
        return false;
    }
    plintha::log(category, "Successfully killed shazamd PID " + (pid ? std::to_string(*pid) : "unknown") +
                               " (launchd will restart it)");
    return true;
}

} // namespace

std::optional<std::int32_t> findShazamdPID(const std::filesystem::path& pgrep) {
    const auto output = outputOf(pgrep, {"-x", "shazamd"});
    if (!output || !plintha::isValidUTF8(*output)) return std::nullopt;
    return parseInt32(firstLine(*output));
}

ShazamdRecovery ShazamdRecovery::running(Programs programs) {
    return {.recover = [programs = std::move(programs)] { return orvell::recover(programs); }};
}

ShazamdRecovery ShazamdRecoveryKey::liveValue() {
    return ShazamdRecovery::running({});
}

ShazamdRecovery ShazamdRecoveryKey::testValue() {
    return {.recover = platform::unimplemented<bool()>("ShazamdRecovery.recover", false)};
}

} // namespace orvell
