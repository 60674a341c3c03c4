/*
 * Spawns a program with its output redirected into pipes, then waits in a single poll loop for a
 * stop request, the program's exit and new output. The parent closes its copies of the write ends
 * right after the spawn, because the loop recognises the end of a stream by its last writer
 * closing. After the loop the program is reaped for its status and the pipes are read one last
 * time. A stop leaves the loop by killing the process group, reaping the program and throwing.
 */
#include "core/channels/shortcuts/ChildProcess.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/foundation/FileDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// this process's environment.
extern char** environ;

namespace orvell {

namespace {

[[noreturn]] void throwSystemError(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Close-on-exec keeps the original descriptors out of the started program. Only the read end is
// non-blocking, so the child's writes still wait normally when the pipe is full.
std::array<int, 2> openPipe() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) throwSystemError(errno, "pipe2");
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return ends;
}

// Read without blocking here; the child writes to the other end.
struct Pipe {
    Pipe() : Pipe(openPipe()) {}
    explicit Pipe(std::array<int, 2> ends) : readEnd(ends[0]), writeEnd(ends[1]) {}

    platform::FileDescriptor readEnd;
    platform::FileDescriptor writeEnd;
};

// Owns the two spawn structures from init to destroy; copying is deleted because a copy would
// destroy them a second time.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        // Its own process group; default signal handling and an empty mask, whatever this
        // process ignores or blocks (SIGPIPE, for one).
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &none);
        // Group 0 means a new group whose identifier is the child's pid, which kill(-pid) in run()
        // relies on.
        posix_spawnattr_setpgroup(&attributes_, 0);
        // posix_spawn ignores attributes whose flag is not set, so each setting above needs its
        // flag here.
        posix_spawnattr_setflags(&attributes_,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // dup2 leaves close-on-exec off on the target, so the redirected stream survives the exec
    // although the pipe's own descriptor does not.
    void redirect(int descriptor, int target) {
        posix_spawn_file_actions_adddup2(&actions_, descriptor, target);
    }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// Turns the wait status into one number: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 =
// 137. An interrupted wait is repeated; any other failure gives -1.
int waitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads what is there now; false once the writer has closed its end.
bool drain(const platform::FileDescriptor& descriptor, std::string& into) {
    std::array<char, 4096> chunk{};
    for (;;) {
        const auto count = read(descriptor.get(), chunk.data(), chunk.size());
        if (count > 0) {
            into.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0) {
            return false;
        } else if (errno != EINTR) {
            // An empty pipe that is still open counts as open; any other read error ends the
            // watching of this stream as if it had closed.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

} // namespace

ProcessOutcome ChildProcess::run(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments, Output standardOutput,
                                 std::stop_token stop) {
    const bool captureOutput = standardOutput == Output::capture;
    std::optional<Pipe> outputPipe;
    if (captureOutput) outputPipe.emplace();
    Pipe errorPipe;

    SpawnSettings settings;
    if (outputPipe) settings.redirect(outputPipe->writeEnd.get(), STDOUT_FILENO);
    settings.redirect(errorPipe.writeEnd.get(), STDERR_FILENO);

    std::vector<std::string> argumentList{program.string()};
    argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in argumentList, which must stay unchanged until
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (auto& argument : argumentList)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (const int error = posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(),
                                      argv.data(), environ);
        error != 0) {
        throwSystemError(error, "posix_spawn");
    }
    // While the parent held a write end, read() could never report the end of the stream.
    if (outputPipe) outputPipe->writeEnd.close();
    errorPipe.writeEnd.close();

    // Wakes the wait below when a stop is requested; the exit is seen through the pidfd, so
    // pipes that a left-over grandchild keeps open do not hold the wait.
    platform::FileDescriptor stopSignal(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The child stays unreaped until waitForExit(), so its pid cannot have been reused here even
    // if it has already ended. Without a valid pidfd the loop runs until both streams close.
    platform::FileDescriptor exitSignal(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    // Runs at once when the stop was requested earlier. Declared after stopSignal, it is destroyed
    // first, so the callback never writes to a closed descriptor.
    std::stop_callback onStop(stop, [&stopSignal] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stopSignal.get(), &one, sizeof one);
    });

    ProcessOutcome outcome;
    bool outputOpen = captureOutput;
    bool errorOpen = true;
    bool exited = false;
    while (!exited && (outputOpen || errorOpen || exitSignal.isValid())) {
        // The order is fixed: a valid exitSignal is always at index 1, where the check below looks
        // for it.
        std::vector<pollfd> watched{{stopSignal.get(), POLLIN, 0}};
        if (exitSignal.isValid()) watched.push_back({exitSignal.get(), POLLIN, 0});
        if (outputOpen) watched.push_back({outputPipe->readEnd.get(), POLLIN, 0});
        if (errorOpen) watched.push_back({errorPipe.readEnd.get(), POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the exit, so a stop wins even when the program ended in the same round.
        // The program is still unreaped, so its pid is valid for the kill.
        if (stop.stop_requested()) {
            kill(-pid, SIGKILL);
            waitForExit(pid);
            throw platform::CancellationError();
        }
        // The streams are still drained in this round, which collects what the program wrote just
        // before it ended.
        if (exitSignal.isValid() && (watched[1].revents & POLLIN) != 0) exited = true;
        if (outputOpen) outputOpen = drain(outputPipe->readEnd, outcome.standardOutput);
        if (errorOpen) errorOpen = drain(errorPipe.readEnd, outcome.standardError);
    }
    outcome.status = waitForExit(pid);
    // Takes what has arrived since the last round, stopping at an empty pipe instead of waiting
    // for it to close.
    if (outputOpen) drain(outputPipe->readEnd, outcome.standardOutput);
    if (errorOpen) drain(errorPipe.readEnd, outcome.standardError);
    return outcome;
}

} // namespace orvell
