#pragma once

#include "platform/concurrency/Task.h"
#include "plintha/diagnosing/DiagnosticsReportGenerator.h"
#include "plintha/diagnosing/DiagnosticsSharing.h"
#include "plintha/errortracking/ErrorHandler.h"
#include "plintha/tasks/TaskExtensions.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace plintha {

// The texts of the save-and-share flow, localised by the application.
struct DiagnosticsPresentationCopy {
    std::string savePanelTitle;
    std::string savePanelMessage;
    std::string manualAttachmentAlertTitle;
    // Given the saved file's name.
    std::function<std::string(const std::string& fileName)> manualAttachmentAlertMessage;
    std::string confirmationButtonTitle;
    // Body of the mail started when the report cannot be attached; given where the report is.
    std::function<std::string(const std::string& filePath)> manualAttachmentMailBody;
    // The notice shown when the report could not be made or saved and there is no address to
    // write to about it.
    std::string reportFailedTitle;
    std::string reportFailedMessage;
};

// Carries all logging into the diagnostics log and builds, saves and mails the diagnostics report.
// The application makes one at launch; until then every diagnostics log line is dropped.
class DiagnosticsManager : public std::enable_shared_from_this<DiagnosticsManager> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // What the manager works with besides its texts and chapters.
    struct Environment {
        // Where this run's diagnostics log is kept.
        std::filesystem::path logFile;
        DiagnosticsSharing sharing;
        std::shared_ptr<ErrorHandler> errorHandler;
        bool isSandboxed = false;

        // The log under $XDG_STATE_HOME/orvell, the desktop's sharing of the dependency values,
        // error tracking through SentryReporter and the sandbox flag of AppDetails.
        static Environment live();
    };

    static constexpr std::string_view category = "DiagnosticsManager";

    // Sets up the diagnostics log and becomes `shared()`. A failed set-up is reported to error
    // tracking and logged; logging then stays off.
    static std::shared_ptr<DiagnosticsManager> create(std::vector<DiagnosticsChapter> reporters,
                                                      DiagnosticsPresentationCopy presentationCopy,
                                                      std::string supportEmail, Environment environment);

    // The manager made before, else a new one as create() makes it; later calls change nothing.
    static std::shared_ptr<DiagnosticsManager> createOnce(std::vector<DiagnosticsChapter> reporters,
                                                          DiagnosticsPresentationCopy presentationCopy,
                                                          std::string supportEmail, Environment environment);

    // The most recently created manager, or null before the first.
    static std::shared_ptr<DiagnosticsManager> shared();

    // True once a manager has set up the diagnostics log.
    static bool isLoggerReady();

    // Record one line in the diagnostics log; dropped while the log is not ready. Safe from any
    // thread; the file is written on the log's own thread. Most code calls plintha::log and its
    // siblings instead, which also write the system log.
    static void log(std::string_view message,
                    std::source_location location = std::source_location::current());
    static void log(const std::exception& error, std::string_view description,
                    std::source_location location = std::source_location::current());
    static void log(const std::exception& error,
                    std::source_location location = std::source_location::current());

    // The entries of this run's diagnostics log so far; none while logging is not ready.
    static std::vector<DiagnosticsLogEntry> loggedEntries();
    // The entries of the previous run's diagnostics log; none while logging is not ready.
    static std::vector<DiagnosticsLogEntry> previousSessionEntries();

    // Call on the main queue. Makes the report now; saving, revealing and mailing it follow in a
    // job of their own on the main queue. Without a support address the flow ends once the saved
    // report is shown in the file manager.
    void shareDiagnosticReport();
    // Call on the main queue. The same flow, with the report made on a thread of its own (it reads
    // every chapter, the database among them); `finished` runs on the main queue once the report
    // was offered or its failure told.
    void shareDiagnosticReport(std::function<void()> finished);

    // AppDetails::name() and " Diagnostics Report.html", each run of white space made one "-".
    const std::string& filename() const { return filename_; }
    const std::string& supportEmail() const { return supportEmail_; }

    // Puts logging back to its state before the first manager, for tests.
    static void resetForTesting();

    DiagnosticsManager(Passkey, std::vector<DiagnosticsChapter> reporters,
                       DiagnosticsPresentationCopy presentationCopy, std::string supportEmail,
                       Environment environment);

private:
    void setUpLogger();
    DiagnosticsReport generateReport() const;
    void saveAndShare(const DiagnosticsReport& report);
    void generationFailed(const std::exception& error);
    void reportFailure(std::string_view additionalMetadata) const;
    void reveal(const std::filesystem::path& destination) const;
    void mailReport(const std::filesystem::path& destination);
    void remindToAttach(const std::filesystem::path& destination);

    std::string filename_;
    std::string supportEmail_;
    DiagnosticsPresentationCopy presentationCopy_;
    std::vector<DiagnosticsChapter> reporters_;
    Environment environment_;
    // The reminder waits on the clock dependency, so tests move it on.
    std::vector<DelayedTask<void>> reminders_;
    std::vector<platform::Task> reportBuilds_;
};

} // namespace plintha
