/*
 * Turns file events on a set of files and their folder into a debounced stream of elements.
 * makeChangeStream builds a ChangeWatcher and arms the files and the folder on the calling thread,
 * and only then starts the watcher's own thread, so the two do not use the watch state at once.
 * That thread polls the state's descriptor and lets the state handle what is pending; the state's
 * callback schedules the debouncer, whose callback sends into the channel that the stream reads.
 * Ending the stream stops the thread, then the debouncer, then closes the channel.
 */
#include "core/recognition/shazamlibrary/ShazamLibraryChangeStream.h"

#include "core/recognition/shazamlibrary/ChangeDebouncer.h"
#include "core/recognition/shazamlibrary/ShazamLibraryWatchState.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/FileDescriptor.h"
#include "plintha/diagnosing/Log.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "ShazamLibraryReader";

using Elements = platform::AsyncChannel<std::monostate>;

// The watch state with the thread that waits for its events, the debouncer that turns them into
// elements, and the descriptor through which the stream's end wakes the thread.
class ChangeWatcher {
public:
    ChangeWatcher(std::vector<std::filesystem::path> files, platform::Clock::Duration debounce,
                  std::function<void()> replacementArmAcknowledgement)
        : debouncer_(platform::dependency<platform::ClockKey>(), debounce,
                     [elements = elements_] { elements->send({}); }),
          state_(
              std::move(files), [this] { debouncer_.schedule(); }, std::move(replacementArmAcknowledgement)),
          wakeUp_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // A std::system_error is what makeChangeStream catches, so a failure here gives the caller
        // a finished stream instead of an exception.
        if (!wakeUp_.isValid()) throw std::system_error(errno, std::generic_category(), "eventfd");
    }

    // Also covers a watcher whose thread was never started, as when nothing could be watched.
    ~ChangeWatcher() { stop(); }

    // The state's callback and the thread capture `this`, so the watcher has to stay at one
    // address; deleting the copy also rules out a move.
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    ShazamLibraryWatchState& state() { return state_; }
    const std::shared_ptr<Elements>& elements() const { return elements_; }

    void start() {
        thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    }

    // Called once, by the stream's end.
    void stop() {
        thread_.request_stop();
        // Joined before the debouncer stops, since a thread still handling events could schedule
        // it again. The channel closes last, when nothing is left to send.
        if (thread_.joinable()) thread_.join();
        debouncer_.stop();
        elements_->close();
    }

private:
    void run(std::stop_token stop) {
        // The poll below has no timeout, so a stop request has to make a descriptor readable to
        // end it.
        const std::stop_callback wake(stop, [descriptor = wakeUp_.get()] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(descriptor, &one, sizeof one);
        });
        std::array<pollfd, 2> descriptors{{{state_.descriptor(), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}}};
        while (!stop.stop_requested()) {
            if (::poll(descriptors.data(), descriptors.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the state's descriptor, so that events arriving together with the
            // stop are not handled any more.
            if (descriptors[1].revents != 0) return;
            // An error or hang-up without data would make every further poll return at once, so
            // the loop ends rather than spins.
            if ((descriptors[0].revents & POLLIN) == 0) return;
            state_.handlePendingEvents();
        }
    }

    std::shared_ptr<Elements> elements_ = std::make_shared<Elements>();
    ChangeDebouncer debouncer_;
    ShazamLibraryWatchState state_;
    platform::FileDescriptor wakeUp_;
    // Last, so that the thread ends before what it uses.
    std::jthread thread_;
};

void logNothingToWatch(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.filename().string());
    plintha::logWarning(category, fmt::format("No openable files or parent directory for change stream ({}); "
                                              "mirror live observation will not fire until next launch",
                                              fmt::join(names, ", ")));
}

} // namespace

ShazamLibraryChanges makeChangeStream(std::vector<std::filesystem::path> files,
                                      platform::Clock::Duration debounce,
                                      std::function<void()> initialArmAcknowledgement,
                                      std::function<void()> replacementArmAcknowledgement) {
    std::shared_ptr<ChangeWatcher> watcher;
    try {
        watcher = std::make_shared<ChangeWatcher>(files, debounce, std::move(replacementArmAcknowledgement));
    } catch (const std::system_error&) {
        logNothingToWatch(files);
        return ShazamLibraryChanges::finished();
    }
    bool initiallyArmed = false;
    // The call stands left of ||, so each file is armed even after an earlier one succeeded.
    for (const auto& file : files)
        initiallyArmed = watcher->state().rearm(file) == RearmResult::initialArm || initiallyArmed;
    if (initiallyArmed && initialArmAcknowledgement) initialArmAcknowledgement();
    watcher->state().watchFolder();
    // Asked only after the folder had its turn: with no file present yet, the folder alone is
    // enough to go on.
    if (!watcher->state().isWatching()) {
        logNothingToWatch(files);
        return ShazamLibraryChanges::finished();
    }
    watcher->start();
    // The reading function shares just the channel; the ending function owns the watcher and so
    // keeps it alive.
    return ShazamLibraryChanges(
        [elements = watcher->elements()](std::stop_token stop) { return elements->next(stop); },
        [watcher] { watcher->stop(); });
}

} // namespace orvell
