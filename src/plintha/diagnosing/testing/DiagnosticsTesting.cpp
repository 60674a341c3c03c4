/*
 * Stands in for the desktop and for error tracking in tests. The recording desktop answers sharing
 * callbacks as the test configured and notes their arguments; the recording error handler copies
 * what it is handed. The fixture owns both, bundles them with a log path into an environment and
 * passes that to the DiagnosticsManager it creates in start(). Both recorders guard their lists
 * with a mutex and return copies, so a test can read them while other threads still report.
 */
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/errortracking/ErrorTypeName.h"

namespace plintha {

RecordingDiagnosticsSharing::RecordingDiagnosticsSharing(std::filesystem::path desktop)
    : desktop_(std::move(desktop)) {}

void RecordingDiagnosticsSharing::answerSaveDialog(std::optional<std::filesystem::path> answer) {
    std::lock_guard lock(mutex_);
    // Assigning sets the outer optional even when the answer is nullopt. That keeps a cancel
    // (outer set, inner empty) apart from no configured answer (outer empty).
    saveDialogAnswer_ = std::move(answer);
}

void RecordingDiagnosticsSharing::setHasMailProgram(bool hasMailProgram) {
    std::lock_guard lock(mutex_);
    hasMailProgram_ = hasMailProgram;
}

void RecordingDiagnosticsSharing::setHasMailUrlHandler(bool hasMailUrlHandler) {
    std::lock_guard lock(mutex_);
    hasMailUrlHandler_ = hasMailUrlHandler;
}

void RecordingDiagnosticsSharing::setHasFileManager(bool hasFileManager) {
    std::lock_guard lock(mutex_);
    hasFileManager_ = hasFileManager;
}

// Every callback captures its own shared_ptr to this recorder. shared_from_this() needs the
// recorder to be owned by a shared_ptr already; on a stack object it throws std::bad_weak_ptr.
DiagnosticsSharing RecordingDiagnosticsSharing::client() {
    return {
        .desktopFolder = [self = shared_from_this()] { return self->desktopFolder(); },
        .chooseDestination =
            [self = shared_from_this()](const std::filesystem::path& suggested, std::string_view,
                                        std::string_view) { return self->chooseDestination(suggested); },
        .showInFileManager = [self = shared_from_this()](
                                 const std::filesystem::path& file) { return self->showInFileManager(file); },
        .openFolder = [self = shared_from_this()](
                          const std::filesystem::path& folder) { return self->openFolder(folder); },
        .composeEmail =
            [self = shared_from_this()](std::string_view recipient, std::string_view subject,
                                        const std::filesystem::path& attachment) {
                return self->composeEmail(recipient, subject, attachment);
            },
        .openMailUrl = [self = shared_from_this()](const std::string& url) { return self->openMailUrl(url); },
        .openFeedbackMail =
            [self = shared_from_this()](std::string_view additionalMetadata) {
                self->openFeedbackMail(additionalMetadata);
            },
        .showReminder =
            [self = shared_from_this()](std::string_view title, std::string_view message,
                                        std::string_view buttonTitle) {
                self->showReminder(title, message, buttonTitle);
            },
    };
}

std::filesystem::path RecordingDiagnosticsSharing::desktopFolder() const {
    return desktop_;
}

std::optional<std::filesystem::path>
RecordingDiagnosticsSharing::chooseDestination(const std::filesystem::path& suggested) {
    std::lock_guard lock(mutex_);
    suggestedDestinations_.push_back(suggested);
    // value_or unwraps only the outer optional: with no answer set it returns the suggestion, with
    // a path set that path, and with a cancel set the inner nullopt. The suggestion is recorded in
    // all three cases.
    return saveDialogAnswer_.value_or(suggested);
}

bool RecordingDiagnosticsSharing::showInFileManager(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    // A refused request leaves no entry, so revealedFiles() lists just the requests that were
    // answered with true. composeEmail and openMailUrl follow the same rule.
    if (hasFileManager_) {
        revealedFiles_.push_back(file);
    }
    return hasFileManager_;
}

bool RecordingDiagnosticsSharing::openFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    // No switch applies here: opening a folder is recorded and succeeds even after
    // setHasFileManager(false).
    openedFolders_.push_back(folder);
    return true;
}

bool RecordingDiagnosticsSharing::composeEmail(std::string_view recipient, std::string_view subject,
                                               const std::filesystem::path& attachment) {
    std::lock_guard lock(mutex_);
    if (hasMailProgram_) {
        composedMails_.push_back({std::string(recipient), std::string(subject), attachment});
    }
    return hasMailProgram_;
}

bool RecordingDiagnosticsSharing::openMailUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    if (hasMailUrlHandler_) {
        mailUrls_.push_back(url);
    }
    return hasMailUrlHandler_;
}

void RecordingDiagnosticsSharing::openFeedbackMail(std::string_view additionalMetadata) {
    std::lock_guard lock(mutex_);
    feedbackMails_.emplace_back(additionalMetadata);
}

void RecordingDiagnosticsSharing::showReminder(std::string_view title, std::string_view message,
                                               std::string_view buttonTitle) {
    std::lock_guard lock(mutex_);
    reminders_.push_back({std::string(title), std::string(message), std::string(buttonTitle)});
}

std::vector<std::filesystem::path> RecordingDiagnosticsSharing::suggestedDestinations() const {
    std::lock_guard lock(mutex_);
    return suggestedDestinations_;
}

std::vector<std::filesystem::path> RecordingDiagnosticsSharing::revealedFiles() const {
    std::lock_guard lock(mutex_);
    return revealedFiles_;
}

std::vector<std::filesystem::path> RecordingDiagnosticsSharing::openedFolders() const {
    std::lock_guard lock(mutex_);
    return openedFolders_;
}

std::vector<std::string> RecordingDiagnosticsSharing::mailUrls() const {
    std::lock_guard lock(mutex_);
    return mailUrls_;
}

std::vector<RecordingDiagnosticsSharing::Mail> RecordingDiagnosticsSharing::composedMails() const {
    std::lock_guard lock(mutex_);
    return composedMails_;
}

std::vector<std::string> RecordingDiagnosticsSharing::feedbackMails() const {
    std::lock_guard lock(mutex_);
    return feedbackMails_;
}

std::vector<RecordingDiagnosticsSharing::Reminder> RecordingDiagnosticsSharing::reminders() const {
    std::lock_guard lock(mutex_);
    return reminders_;
}

void RecordingErrorHandler::handle(const std::exception& error, const ErrorMetadata& metadata) {
    std::lock_guard lock(mutex_);
    // Type name, message and metadata are copied at once, since the exception need not outlive the
    // call. A std::runtime_error("full") becomes type "std::runtime_error" and what "full".
    reports_.push_back({errorTypeName(error), error.what(), metadata});
}

std::vector<RecordingErrorHandler::Report> RecordingErrorHandler::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

// folder_ is declared before sharing_, so its path exists when the desktop path is built from it.
// The cast gives null when the clock dependency is not a TestClock at this point, and clock()
// dereferences the result, so that clock must be in place before the fixture is created.
ScopedDiagnosticsLog::ScopedDiagnosticsLog()
    : folder_("orvell-diagnostics"),
      sharing_(std::make_shared<RecordingDiagnosticsSharing>(folder_.path() / "Desktop")),
      errorHandler_(std::make_shared<RecordingErrorHandler>()),
      clock_(std::dynamic_pointer_cast<platform::TestClock>(platform::dependency<platform::ClockKey>())) {
    DiagnosticsManager::resetForTesting();
}

ScopedDiagnosticsLog::~ScopedDiagnosticsLog() {
    // The fixture drops its reference before the static reset, and both happen while the log
    // folder, the captured system log and the recorders still exist, because members are destroyed
    // after this body.
    manager_.reset();
    DiagnosticsManager::resetForTesting();
}

// Must run before manager(), which dereferences manager_. The fixture shares ownership of the
// manager, so the returned reference stays valid until another start() or the end of the fixture.
DiagnosticsManager& ScopedDiagnosticsLog::start(std::vector<DiagnosticsChapter> reporters, bool isSandboxed,
                                                std::string supportAddress) {
    manager_ = DiagnosticsManager::create(std::move(reporters), presentationCopy(), std::move(supportAddress),
                                          environment(isSandboxed));
    return *manager_;
}

DiagnosticsPresentationCopy ScopedDiagnosticsLog::presentationCopy() {
    return {"Save report",
            "Choose where to save the report",
            "Attach the report",
            [](const std::string& fileName) { return "Please attach " + fileName + " to the mail."; },
            "OK",
            [](const std::string& filePath) { return "The report is at " + filePath; },
            "Report failed",
            "The report could not be saved"};
}

DiagnosticsManager::Environment ScopedDiagnosticsLog::environment(bool isSandboxed) const {
    // Each call makes a new client over the same recorder and passes the same error handler, so
    // sharing() and errorHandler() show the results whichever environment was used.
    return {folder_.path() / "state" / "diagnostics.log", sharing_->client(), errorHandler_, isSandboxed};
}

} // namespace plintha
