#pragma once

#include "platform/concurrency/TestClock.h"
#include "platform/log/CapturingSystemLog.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/DiagnosticsManager.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plintha {

// A desktop that records what the report flow asked of it. Thread-safe.
class RecordingDiagnosticsSharing final : public std::enable_shared_from_this<RecordingDiagnosticsSharing> {
public:
    struct Mail {
        std::string recipient;
        std::string subject;
        std::filesystem::path attachment;
    };
    struct Reminder {
        std::string title;
        std::string message;
        std::string buttonTitle;
    };

    explicit RecordingDiagnosticsSharing(std::filesystem::path desktop);

    // What the save dialog answers; nullopt is a cancel. Without a call it answers the
    // suggested path.
    void answerSaveDialog(std::optional<std::filesystem::path> answer);
    // Whether a mail program takes attachments; true unless told otherwise.
    void setHasMailProgram(bool hasMailProgram);
    // Whether something handles mailto: URLs; true unless told otherwise.
    void setHasMailUrlHandler(bool hasMailUrlHandler);
    // Whether a file manager answers requests to select a file; true unless told otherwise.
    void setHasFileManager(bool hasFileManager);

    // The sharing client over this recorder, which it keeps alive.
    DiagnosticsSharing client();

    std::filesystem::path desktopFolder() const;
    std::optional<std::filesystem::path> chooseDestination(const std::filesystem::path& suggested);
    bool showInFileManager(const std::filesystem::path& file);
    bool openFolder(const std::filesystem::path& folder);
    bool composeEmail(std::string_view recipient, std::string_view subject,
                      const std::filesystem::path& attachment);
    bool openMailUrl(const std::string& url);
    void openFeedbackMail(std::string_view additionalMetadata);
    void showReminder(std::string_view title, std::string_view message, std::string_view buttonTitle);

    std::vector<std::filesystem::path> suggestedDestinations() const;
    std::vector<std::filesystem::path> revealedFiles() const;
    std::vector<std::filesystem::path> openedFolders() const;
    std::vector<Mail> composedMails() const;
    std::vector<std::string> mailUrls() const;
    std::vector<std::string> feedbackMails() const;
    std::vector<Reminder> reminders() const;

private:
    mutable std::mutex mutex_;
    const std::filesystem::path desktop_;
    std::optional<std::optional<std::filesystem::path>> saveDialogAnswer_;
    bool hasMailProgram_ = true;
    bool hasMailUrlHandler_ = true;
    bool hasFileManager_ = true;
    std::vector<std::filesystem::path> suggestedDestinations_;
    std::vector<std::filesystem::path> revealedFiles_;
    std::vector<std::filesystem::path> openedFolders_;
    std::vector<Mail> composedMails_;
    std::vector<std::string> mailUrls_;
    std::vector<std::string> feedbackMails_;
    std::vector<Reminder> reminders_;
};

// Error tracking that keeps what it was handed. Thread-safe.
class RecordingErrorHandler final : public ErrorHandler {
public:
    struct Report {
        std::string type;
        std::string what;
        ErrorMetadata metadata;
    };

    void handle(const std::exception& error, const ErrorMetadata& metadata) override;
    std::vector<Report> reports() const;

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// Logging for one test: the system log captured from the start, and after start() a
// DiagnosticsManager over a log in a temporary folder with a recording desktop and error tracking
// and the test clock of the dependency values. Puts logging and the system log back as they were when it
// ends.
//
//     plintha::ScopedDiagnosticsLog diagnostics;
//     diagnostics.start();
//     ... the code under test logs ...
//     EXPECT_EQ(diagnostics.entries().back().text, "...");
class ScopedDiagnosticsLog {
public:
    ScopedDiagnosticsLog();
    ~ScopedDiagnosticsLog();

    // Creates the manager, which makes logging ready.
    DiagnosticsManager& start(std::vector<DiagnosticsChapter> reporters = {}, bool isSandboxed = false,
                              std::string supportAddress = std::string(supportEmail));

    ScopedDiagnosticsLog(const ScopedDiagnosticsLog&) = delete;
    ScopedDiagnosticsLog& operator=(const ScopedDiagnosticsLog&) = delete;

    // The texts the manager shows, in a form tests can recognise.
    static DiagnosticsPresentationCopy presentationCopy();
    static constexpr std::string_view supportEmail = "support@example.org";

    // The environment start() gives the manager; its log file lies in the fixture's folder.
    DiagnosticsManager::Environment environment(bool isSandboxed = false) const;

    const std::filesystem::path& folder() const { return folder_.path(); }
    DiagnosticsManager& manager() const { return *manager_; }
    RecordingDiagnosticsSharing& sharing() const { return *sharing_; }
    RecordingErrorHandler& errorHandler() const { return *errorHandler_; }
    platform::TestClock& clock() const { return *clock_; }

    std::vector<DiagnosticsLogEntry> entries() const { return DiagnosticsManager::loggedEntries(); }
    std::vector<platform::SystemLogEntry> systemLogEntries() const { return systemLog_.entries(); }

private:
    platform::TemporaryDirectory folder_;
    platform::ScopedCapturingSystemLog systemLog_;
    std::shared_ptr<RecordingDiagnosticsSharing> sharing_;
    std::shared_ptr<RecordingErrorHandler> errorHandler_;
    std::shared_ptr<platform::TestClock> clock_;
    std::shared_ptr<DiagnosticsManager> manager_;
};

} // namespace plintha
