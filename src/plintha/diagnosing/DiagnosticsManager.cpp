/*
 * Keeps one process-wide diagnostics log and turns it, with further chapters, into an HTML report
 * that is saved, shown and mailed. create() sets up the logger before it publishes the manager;
 * the static log and entry methods then go through the shared logging state, not through a
 * manager. A share first generates the report, on the calling thread or on one of its own, and
 * then posts a job to the main queue. That job picks a destination, writes the file, reveals it,
 * starts a mail and schedules a reminder. A failed build or write goes to the log, to error
 * tracking and to the user.
 */
#include "plintha/diagnosing/DiagnosticsManager.h"

#include "platform/concurrency/LockIsolated.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/DiagnosticsLogger.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryReporter.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLExtensions.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace plintha {

namespace {

// passReminderDelay() in the tests moves the clock by 3 s too, so a longer delay here would leave
// the reminder asleep there.
constexpr double reminderDelaySeconds = 3;
// Handed to the report generator; the file on disk takes its name from filename_ instead.
constexpr std::string_view reportName = "Diagnostics-Report.html";

// Both fields change together: set-up stores the logger and raises the flag in one step, and a
// reset clears both, so a raised flag means a logger that is not null.
struct LoggingState {
    bool isReady = false;
    std::shared_ptr<DiagnosticsLogger> logger;
};

// Guards only the flag and the logger it refers to; nothing else runs while it is held.
platform::LockIsolated<LoggingState>& loggingState() {
    static platform::LockIsolated<LoggingState> state;
    return state;
}

// Holds a strong reference, so the current manager outlives its creator until another one replaces
// it or resetForTesting() clears it.
platform::LockIsolated<std::shared_ptr<DiagnosticsManager>>& sharedManager() {
    static platform::LockIsolated<std::shared_ptr<DiagnosticsManager>> manager;
    return manager;
}

// Copies the pointer out under the lock, so callers use the logger after the lock is released and
// it stays alive even if the state is reset meanwhile. Null means logging is not ready.
std::shared_ptr<DiagnosticsLogger> readyLogger() {
    return loggingState().withValue([](LoggingState& state) {
        return state.isReady ? state.logger : std::shared_ptr<DiagnosticsLogger>();
    });
}

std::filesystem::path stateFolder() {
    // An empty or relative value is passed over. With /data/state the live log is
    // /data/state/orvell/diagnostics.log; with the variable unset and HOME=/home/me it is
    // /home/me/.local/state/orvell/diagnostics.log.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return state;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "state";
}

// A plain write: the report replaces nothing atomically, it is written where the user wants it.
void writeFile(const std::filesystem::path& destination, std::string_view contents) {
    // The parent folder has to exist already, and opening fails if the path names a folder.
    const int file = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        throw std::filesystem::filesystem_error("Cannot create the diagnostics report", destination,
                                                std::error_code(errno, std::generic_category()));
    }
    std::size_t written = 0;
    // write() may take fewer bytes than offered. Of 10000 bytes, a first call that takes 4096
    // leaves 5904 for the next, which starts at offset 4096. Empty contents skip the loop and
    // leave an empty file.
    while (written < contents.size()) {
        const auto result = ::write(file, contents.data() + written, contents.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            // Saved before close(), which may overwrite errno.
            const std::error_code error(errno, std::generic_category());
            ::close(file);
            throw std::filesystem::filesystem_error("Cannot write the diagnostics report", destination,
                                                    error);
        }
        written += static_cast<std::size_t>(result);
    }
    // Some file systems report a failed write no earlier than at close, so its result counts as
    // part of the write.
    if (::close(file) != 0) {
        throw std::filesystem::filesystem_error("Cannot write the diagnostics report", destination,
                                                std::error_code(errno, std::generic_category()));
    }
}

} // namespace

DiagnosticsManager::Environment DiagnosticsManager::Environment::live() {
    return {stateFolder() / "orvell" / "diagnostics.log", platform::dependency<DiagnosticsSharingKey>(),
            std::make_shared<SentryReporter>(), AppDetails::isSandboxed()};
}

// Public because std::make_shared needs it, but the Passkey is private to the class. Managers thus
// come from create() and belong to a shared_ptr, which shared_from_this() relies on.
DiagnosticsManager::DiagnosticsManager(Passkey, std::vector<DiagnosticsChapter> reporters,
                                       DiagnosticsPresentationCopy presentationCopy, std::string supportEmail,
                                       Environment environment)
    : filename_(replacing(AppDetails::name() + " Diagnostics Report.html", "\\s+", "-")),
      supportEmail_(std::move(supportEmail)), presentationCopy_(std::move(presentationCopy)),
      reporters_(std::move(reporters)), environment_(std::move(environment)) {}

std::shared_ptr<DiagnosticsManager> DiagnosticsManager::create(std::vector<DiagnosticsChapter> reporters,
                                                               DiagnosticsPresentationCopy presentationCopy,
                                                               std::string supportEmail,
                                                               Environment environment) {
    auto manager =
        std::make_shared<DiagnosticsManager>(Passkey(), std::move(reporters), std::move(presentationCopy),
                                             std::move(supportEmail), std::move(environment));
    // Set-up comes before publishing, so whoever gets this manager from shared() finds the logger
    // already tried. A failed set-up does not stop the publishing.
    manager->setUpLogger();
    sharedManager().setValue(manager);
    return manager;
}

std::shared_ptr<DiagnosticsManager>
DiagnosticsManager::createOnce(std::vector<DiagnosticsChapter> reporters,
                               DiagnosticsPresentationCopy presentationCopy, std::string supportEmail,
                               Environment environment) {
    static std::mutex creation;
    // Held across both the check and the creation, so two simultaneous callers cannot both find no
    // manager and make one each.
    std::lock_guard lock(creation);
    if (auto existing = shared()) return existing;
    return create(std::move(reporters), std::move(presentationCopy), std::move(supportEmail),
                  std::move(environment));
}

std::shared_ptr<DiagnosticsManager> DiagnosticsManager::shared() {
    return sharedManager().value();
}

bool DiagnosticsManager::isLoggerReady() {
    return loggingState().withValue([](LoggingState& state) { return state.isReady; });
}

void DiagnosticsManager::log(std::string_view message, std::source_location location) {
    if (const auto logger = readyLogger()) {
        logger->record(DiagnosticsLogEntry::message(std::chrono::system_clock::now(), message,
                                                    location.file_name(), location.line()));
    }
}

void DiagnosticsManager::log(const std::exception& error, std::string_view description,
                             std::source_location location) {
    if (const auto logger = readyLogger()) {
        logger->record(DiagnosticsLogEntry::error(std::chrono::system_clock::now(), error, description,
                                                  location.file_name(), location.line()));
    }
}

void DiagnosticsManager::log(const std::exception& error, std::source_location location) {
    if (const auto logger = readyLogger()) {
        // Without a description the entry's text ends after the error's own message.
        logger->record(DiagnosticsLogEntry::error(std::chrono::system_clock::now(), error, std::nullopt,
                                                  location.file_name(), location.line()));
    }
}

std::vector<DiagnosticsLogEntry> DiagnosticsManager::loggedEntries() {
    const auto logger = readyLogger();
    return logger ? logger->entries() : std::vector<DiagnosticsLogEntry>();
}

std::vector<DiagnosticsLogEntry> DiagnosticsManager::previousSessionEntries() {
    const auto logger = readyLogger();
    return logger ? logger->previousEntries() : std::vector<DiagnosticsLogEntry>();
}

void DiagnosticsManager::resetForTesting() {
    loggingState().setValue({});
    sharedManager().setValue(nullptr);
}

void DiagnosticsManager::setUpLogger() {
    // A later manager with the same log file takes over the running logger, so the entries
    // recorded so far stay available. Another path gets a new logger.
    auto logger = loggingState().withValue([this](LoggingState& state) {
        return state.logger && state.logger->file() == environment_.logFile
                   ? state.logger
                   : std::shared_ptr<DiagnosticsLogger>();
    });
    if (!logger) {
        logger = std::make_shared<DiagnosticsLogger>(environment_.logFile);
    }
    // Set-up runs outside the lock, and for a logger that was taken over as well. If it throws,
    // the shared state stays as it was, because the flag is raised only further down.
    try {
        logger->setup();
    } catch (const std::exception& error) {
        environment_.errorHandler->handle(error, {});
        logError(category, error, "Failed to setup Diagnostics Logger");
        return;
    }
    loggingState().withValue([&logger](LoggingState& state) {
        state.logger = logger;
        state.isReady = true;
    });
}

// May run on a build thread. It needs no lock for reporters_, which does not change after
// construction, but the chapters' own callbacks must cope with being called there. What they throw
// reaches the caller.
DiagnosticsReport DiagnosticsManager::generateReport() const {
    // Taken once, so the default chapters and the report carry the same time.
    const auto now = std::chrono::system_clock::now();
    auto chapters = DiagnosticsReportGenerator::defaultChapters(now, &DiagnosticsManager::loggedEntries,
                                                                &DiagnosticsManager::previousSessionEntries);
    chapters.insert(chapters.end(), reporters_.begin(), reporters_.end());
    return DiagnosticsReportGenerator::generate(std::string(reportName), chapters, now);
}

void DiagnosticsManager::shareDiagnosticReport() {
    DiagnosticsReport report;
    try {
        // A failure is told within this call, and nothing is posted then.
        report = generateReport();
    } catch (const std::exception& error) {
        generationFailed(error);
        return;
    }
    // The job holds a shared_ptr, so the manager is still there when the queue gets to it.
    platform::MainQueue::shared().post(
        [self = shared_from_this(), report = std::move(report)] { self->saveAndShare(report); });
}

void DiagnosticsManager::shareDiagnosticReport(std::function<void()> finished) {
    // The lambda is mutable so that it can move self and finished on into the posted job.
    reportBuilds_.emplace_back(
        [self = shared_from_this(), finished = std::move(finished)](std::stop_token) mutable {
            std::optional<DiagnosticsReport> report;
            std::exception_ptr failure;
            try {
                report = self->generateReport();
            } catch (...) {
                // Keeps the exception so that it can be told on the main queue. Exactly one of
                // report and failure is set after this block.
                failure = std::current_exception();
            }
            // The manager owns this thread and joins it when it goes, so the thread hands its hold on the
            // manager to the main queue: were it the last, the manager would go on this thread and join
            // it from itself.
            platform::MainQueue::shared().post([self = std::move(self), report = std::move(report), failure,
                                                finished = std::move(finished)] {
                if (report) {
                    self->saveAndShare(*report);
                } else {
                    // Rethrowing brings back the exception's own type, so generationFailed() gets
                    // the original message; anything not derived from std::exception is replaced
                    // by a general error.
                    try {
                        std::rethrow_exception(failure);
                    } catch (const std::exception& error) {
                        self->generationFailed(error);
                    } catch (...) {
                        self->generationFailed(std::runtime_error("unknown error"));
                    }
                }
                // Comes last, so it follows a cancelled dialog or a failure as well as a finished
                // share. An empty function is skipped.
                if (finished) finished();
            });
        });
}

void DiagnosticsManager::generationFailed(const std::exception& error) {
    logError(category, error, "Failed to generate diagnostic report");
    environment_.errorHandler->handle(error, {});
    reportFailure("Diagnostics report failed to generate");
}

void DiagnosticsManager::saveAndShare(const DiagnosticsReport& report) {
    const auto& sharing = environment_.sharing;
    const auto desktop = sharing.desktopFolder();
    std::filesystem::path destination;
    if (environment_.isSandboxed) {
        const auto chosen = sharing.chooseDestination(desktop / filename_, presentationCopy_.savePanelTitle,
                                                      presentationCopy_.savePanelMessage);
        // Cancelling is the user's choice and not an error: it is not tracked, and nothing is
        // written, revealed or scheduled.
        if (!chosen) {
            sharing.openFeedbackMail("Opted to not save diagnostic report");
            plintha::log(category, "Customer cancelled saving diagnostic report");
            return;
        }
        destination = *chosen;
    } else {
        destination = desktop / filename_;
        // Unlike on other desktops, a Linux home need not have a Desktop folder yet.
        std::error_code ignored;
        // The error can be passed over here, since without the folder writeFile() fails below and
        // that failure is reported.
        std::filesystem::create_directories(desktop, ignored);
    }

    // Only a file is replaced; a folder of that name makes the write fail instead of being lost.
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);

    // The report was built earlier, so this line is in the log but not in the report being
    // written.
    plintha::log(category, "Writing diagnostic report to file://" + destination.string());
    try {
        writeFile(destination, report.html);
    } catch (const std::exception& error) {
        environment_.errorHandler->handle(error, {});
        logError(category, error, "Failed to write diagnostic report to file");
        reportFailure("Diagnostics report couldn't be written to Desktop");
        return;
    }

    // Shown before any mail starts, so the file is at hand if the user has to attach it.
    reveal(destination);
    if (supportEmail_.empty()) {
        plintha::log(category, "No support address; the diagnostic report stays at " + destination.string());
        return;
    }
    mailReport(destination);
}

// A feedback mail to the maker says what went wrong; a build without the maker's address tells the
// user here instead of doing nothing.
void DiagnosticsManager::reportFailure(std::string_view additionalMetadata) const {
    const auto& sharing = environment_.sharing;
    if (supportEmail_.empty()) {
        sharing.showReminder(presentationCopy_.reportFailedTitle, presentationCopy_.reportFailedMessage,
                             presentationCopy_.confirmationButtonTitle);
    } else {
        sharing.openFeedbackMail(additionalMetadata);
    }
}

void DiagnosticsManager::reveal(const std::filesystem::path& destination) const {
    const auto& sharing = environment_.sharing;
    // Selecting the file itself is tried first, then opening its folder. If both fail, that is
    // logged and the flow goes on to the mail.
    if (sharing.showInFileManager(destination)) return;
    if (!sharing.openFolder(destination.parent_path())) {
        plintha::log(category, "No file manager opened the folder of the diagnostic report");
    }
}

// xdg-email hands the attachment to the mail program; where it cannot start one, a mailto: URL
// reaches more programs but carries no attachment, so its body says where the report is.
void DiagnosticsManager::mailReport(const std::filesystem::path& destination) {
    const auto& sharing = environment_.sharing;
    const auto subject = AppDetails::name() + " " + AppDetails::versionWithBuild() + " feedback";
    if (!sharing.composeEmail(supportEmail_, subject, destination)) {
        // Calling an empty std::function would throw, so without a body text the mail holds just
        // the path.
        const auto body = presentationCopy_.manualAttachmentMailBody
                              ? presentationCopy_.manualAttachmentMailBody(destination.string())
                              : destination.string();
        const auto url =
            addDictionaryAsQueryParameters("mailto:" + supportEmail_, {{"subject", subject}, {"body", body}});
        if (!sharing.openMailUrl(url)) {
            plintha::log(category, "Email composition service not available");
        }
    }
    // Reached whichever way the mail went, even if no mail program could be started.
    remindToAttach(destination);
}

void DiagnosticsManager::remindToAttach(const std::filesystem::path& destination) {
    // Gets the file name alone, such as "My report.html", not the whole path.
    auto message = presentationCopy_.manualAttachmentAlertMessage
                       ? presentationCopy_.manualAttachmentAlertMessage(destination.filename().string())
                       : std::string();
    // The task captures copies of the sharing and the texts instead of `this`, so neither the wait
    // nor the posted job touches the manager. The notice itself is shown from the main queue.
    reminders_.push_back(
        delayed(reminderDelaySeconds,
                [sharing = environment_.sharing, title = presentationCopy_.manualAttachmentAlertTitle,
                 message = std::move(message), button = presentationCopy_.confirmationButtonTitle] {
                    platform::MainQueue::shared().post(
                        [sharing, title, message, button] { sharing.showReminder(title, message, button); });
                }));
}

} // namespace plintha
