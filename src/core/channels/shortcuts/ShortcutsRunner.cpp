/*
 * Runs one workflow by way of the Shortcuts tool, handing it the JSON through a temporary file.
 * run() writes the file, starts the tool with the file's path and then judges the exit status and
 * the error output. Failures come out as ShortcutsError, except a cancellation, which passes
 * unchanged. The InputFile object spans the whole call, so its destructor clears the file after
 * success, failure and cancellation alike.
 */
#include "core/channels/shortcuts/ShortcutsRunner.h"

#include "core/channels/shortcuts/ChildProcess.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "core/channels/shortcuts/ShortcutsTool.h"
#include "core/channels/shortcuts/ToolOutput.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/ErrorHandlerKey.h"
#include "plintha/strings/UnicodeText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace orvell::ShortcutsRunner {

namespace {

// The workflow's input in the temporary directory: readable by the user alone, and complete or
// absent under its name, being written under a fresh name of its own (never through a file that
// is already there) and then renamed. Removed on every way out of a run.
class InputFile {
public:
    explicit InputFile(std::string fileName) : fileName_(std::move(fileName)) {}
    ~InputFile() {
        // Without a path write() never began, so there is nothing to remove.
        if (!path_) return;
        std::error_code ignored;
        // A failure may strike before or after the rename, so both names are tried. The error_code
        // overloads keep an absent file from throwing out of the destructor.
        std::filesystem::remove(partialPath(), ignored);
        std::filesystem::remove(*path_, ignored);
    }
    // A copy would remove the same file a second time, possibly while the other object still needs
    // it.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Known once write() has begun.
    std::filesystem::path path() const { return path_.value_or(std::filesystem::path()); }

    void write(const std::string& content) {
        // Set before the file is created, so the destructor also clears up after a write that
        // breaks off halfway.
        path_ = std::filesystem::temp_directory_path() / fileName_;
        platform::FileDescriptor file(
            open(partialPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid()) throw std::system_error(errno, std::generic_category(), "open");
        std::string_view rest = content;
        // ::write may take fewer bytes than offered: if 4 of 10 are accepted, the next round
        // offers the remaining 6. An interruption by a signal is simply tried again.
        while (!rest.empty()) {
            const auto written = ::write(file.get(), rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "write");
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        // Some file systems report a failed write only on closing, so this is checked before the
        // file gets its final name.
        if (file.close() != 0) throw std::system_error(errno, std::generic_category(), "close");
        if (std::rename(partialPath().c_str(), path_->c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "rename");
    }

private:
    // Stays in the same directory as the final name, because rename can't move a file between file
    // systems.
    std::filesystem::path partialPath() const { return path_->string() + ".partial"; }

    std::string fileName_;
    std::optional<std::filesystem::path> path_;
};

// The what() of a system_error also carries the name of the failed call, such as "open"; the
// code's message is the system's explanation alone.
std::string systemErrorText(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code().message();
    return error.what();
}

void report(const std::exception& error, const std::string& workflowName) {
    platform::dependency<plintha::ErrorHandlerKey>()->handle(error, {{"workflowName", workflowName}});
}

// Both phrases are ASCII, so folding the ASCII letters is all the case-blindness they need; a
// typographic apostrophe stays apart from the plain one.
bool mentionsMissingWorkflow(const std::string& errorOutput) {
    // "Workflow Not Found" becomes "workflow not found" and matches; bytes outside A to Z are left
    // as they are.
    std::string folded = errorOutput;
    for (auto& character : folded) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return folded.find("couldn't find") != std::string::npos || folded.find("not found") != std::string::npos;
}

} // namespace

void run(const std::string& workflowName, const std::string& jsonInput, std::stop_token stop) {
    plintha::log(category, "Running workflow '" + workflowName + "'");
    // A fresh UUID for each run keeps simultaneous runs from sharing a file. The object must live
    // until the tool has ended, as the tool reads the file by its path.
    InputFile input(platform::dependency<platform::UUIDGeneratorKey>().generate().toString() + ".json");

    try {
        input.write(jsonInput);
    } catch (const std::exception& error) {
        plintha::logError(category, error, "Failed to write temp file");
        // The handler receives the original error, while the caller gets a ShortcutsError holding
        // only its text.
        report(error, workflowName);
        throw ShortcutsError(ShortcutsError::Case::executionFailed,
                             platform::localized("channel.shortcuts.execution.writeInputFailed",
                                                 "Failed to write input file: {}",
                                                 "Why a Shortcuts workflow could not run; the argument is "
                                                 "the system's error",
                                                 systemErrorText(error)));
    }

    // Declared outside the try block because the status and error output are judged after it.
    ProcessOutcome outcome;
    try {
        outcome = ChildProcess::run(platform::dependency<ShortcutsToolKey>().path(),
                                    {"run", workflowName, "--input-path", input.path().string()},
                                    ChildProcess::Output::inherit, stop);
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        plintha::logError(category, error, "Failed to launch shortcuts CLI");
        report(error, workflowName);
        throw ShortcutsError(ShortcutsError::Case::executionFailed,
                             platform::localized("channel.shortcuts.execution.launchFailed",
                                                 "Failed to launch: {}",
                                                 "Why a Shortcuts workflow could not run; the argument is "
                                                 "the system's error",
                                                 systemErrorText(error)));
    }

    // Unreadable error output counts as empty, so it can't match a missing workflow and ends as
    // executionFailed with an empty payload.
    const auto errorOutput =
        plintha::isValidUTF8(outcome.standardError) ? outcome.standardError : std::string();
    if (outcome.status == 0) {
        plintha::log(category, "Workflow '" + workflowName + "' completed successfully");
        return;
    }
    // A tool that ran and failed is only logged here, whereas the two failures above also go to
    // the error handler.
    logFailureLine(category,
                   "Workflow failed with status " + std::to_string(outcome.status) + ": " + errorOutput);
    // The exit status alone doesn't single out a missing workflow here, so the wording decides.
    // The payload is then the name rather than the tool's text, since missingWorkflowName()
    // returns it as the name.
    if (mentionsMissingWorkflow(errorOutput))
        throw ShortcutsError(ShortcutsError::Case::workflowNotFound, workflowName);
    throw ShortcutsError(ShortcutsError::Case::executionFailed, errorOutput);
}

} // namespace orvell::ShortcutsRunner
