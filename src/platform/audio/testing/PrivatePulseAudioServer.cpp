/*
 * Runs a PulseAudio daemon as a child process confined to a temporary directory and points this
 * process's PULSE_SERVER at it. The constructor writes a startup script, spawns the daemon with a
 * changed environment, waits for its socket and, if asked for, its pipe, and then sets the
 * variable. The destructor restores the variable before it ends the child. PULSE_SERVER belongs to
 * the whole process, so instances that overlap must be destroyed in reverse order for the right
 * value to come back.
 */
#include "platform/audio/testing/PrivatePulseAudioServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// The result points into the strings themselves, so `strings` must outlive it and stay unchanged.
// The closing null is how posix_spawnp finds the end of either list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& string : strings)
        result.push_back(string.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

PrivatePulseAudioServer::PrivatePulseAudioServer(bool withInput) {
    const auto root = directory_.path();
    const auto runtime = root / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(root / "home");
    const auto socket = root / "native";
    {
        // The enclosing block closes the stream, so the script is complete on disk before the
        // daemon reads it.
        std::ofstream script(root / "server.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string()
               << "\n"
               << "load-module module-null-sink sink_name=orvell_null\n";
        if (withInput)
            script << "load-module module-pipe-source source_name=orvell_input format=s16le rate="
                   << inputSampleRate << " channels=1 file=" << (root / "input.fifo").string() << "\n"
                   << "set-default-source orvell_input\n";
    }

    // Staying in the foreground keeps the daemon a direct child, so `pid_` is the process to wait
    // for. `-n` leaves out the default script, so the modules come from server.pa, and the idle
    // time of -1 keeps the daemon alive without clients.
    std::vector<std::string> arguments = {"pulseaudio",
                                          "-n",
                                          "--daemonize=no",
                                          "--exit-idle-time=-1",
                                          "--system=no",
                                          "--use-pid-file=no",
                                          "--log-target=file:" + (root / "server.log").string(),
                                          "-F",
                                          (root / "server.pa").string()};
    std::vector<std::string> environment;
    // Inherited entries are dropped before the replacements are appended, since a duplicate would
    // leave it open which value the daemon sees. The session bus address gets no replacement.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_RUNTIME_DIR=") ||
            entry.starts_with("PULSE_RUNTIME_PATH=") || entry.starts_with("DBUS_SESSION_BUS_ADDRESS="))
            continue;
        environment.push_back(entry);
    }
    environment.push_back("HOME=" + (root / "home").string());
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    environment.push_back("PULSE_RUNTIME_PATH=" + runtime.string());
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("Could not start pulseaudio");

    // The server is up once it listens; a bound keeps a broken installation from hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With an input, the socket alone is not enough, because play() fails if the pipe does not
    // exist yet.
    while (!std::filesystem::exists(socket) || (withInput && !std::filesystem::exists(root / "input.fifo"))) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            throw std::runtime_error("The private PulseAudio server did not start; see " +
                                     (root / "server.log").string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Changed after the wait, so a failed start leaves the variable alone. An empty optional means
    // it was unset, which the destructor must tell from an empty value.
    if (const char* previous = std::getenv("PULSE_SERVER")) previousServer_ = previous;
    setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
}

PrivatePulseAudioServer::~PrivatePulseAudioServer() {
    if (previousServer_)
        setenv("PULSE_SERVER", previousServer_->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    // Waiting here reaps the child and lets it exit before `directory_`, destroyed after this
    // body, removes its files.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

bool PrivatePulseAudioServer::play(std::span<const std::int16_t> samples,
                                   const std::atomic<bool>& stop) const {
    // Opening a pipe for writing without blocking fails at once when no process has it open for
    // reading.
    const int fifo = open((directory_.path() / "input.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo < 0) throw std::runtime_error("The pipe input cannot be opened");
    const auto bytes = std::as_bytes(samples);
    std::size_t written = 0;
    while (written < bytes.size() && !stop) {
        pollfd ready{fifo, POLLOUT, 0};
        // The 50 ms limit bounds how long a set `stop` can go unnoticed while the pipe is full.
        if (poll(&ready, 1, 50) <= 0) continue;
        // A write may take just part of the data, so `written` counts bytes: one second is 44100
        // samples, or 88200 bytes. True means that all bytes entered the pipe, not that they were
        // recorded.
        const auto result = write(fifo, bytes.data() + written, bytes.size() - written);
        if (result > 0)
            written += static_cast<std::size_t>(result);
        else if (result < 0 && errno != EAGAIN)
            break;
    }
    close(fifo);
    return written == bytes.size();
}

std::string PrivatePulseAudioServer::unreachableAddress(const TemporaryDirectory& directory) {
    return "unix:" + (directory.path() / "nobody-listens").string();
}

} // namespace platform
