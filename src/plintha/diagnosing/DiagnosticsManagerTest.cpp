/*
 * Tests the diagnostics manager from the first log line to the mailed report, with a main queue
 * and a clock that the tests move by hand. A typical test starts a manager through the fixture,
 * shares a report, drains the queue and then checks what the sharing double, the error handler and
 * both logs recorded. Saved reports are read back and parsed as HTML, so the checks see the
 * elements and decoded text a browser would. The attachment reminder needs one more step: the
 * clock has to pass its delay before the queue is drained again.
 */
#include "plintha/diagnosing/DiagnosticsManager.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "plintha/urls/URLExtensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plintha {
namespace {

using namespace std::chrono_literals;
using platform::SystemLogLevel;
using testing::ElementsAre;
using testing::IsEmpty;

// A parsed HTML document, to check what a browser would make of the report.
class HtmlDocument {
public:
    // Parses the member copy and not the argument, because Gumbo's tree keeps pointers into the
    // text it was given. A temporary string may therefore be passed in.
    explicit HtmlDocument(const std::string& html)
        : html_(html), output_(gumbo_parse_with_options(&kGumboDefaultOptions, html_.data(), html_.size())) {}
    ~HtmlDocument() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }

    // A copy would free the same Gumbo output a second time and point into the other object's
    // text.
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // HTML parse errors the parser met; zero for a valid document.
    unsigned errorCount() const { return output_->errors.length; }
    // The doctype belongs to the document node, which is the parent of the root element that the
    // searches start from.
    bool hasDoctype() const { return output_->document->v.document.has_doctype; }

    // Finds elements in document order, so comparing the result with ElementsAre also checks the
    // order of headings.
    std::vector<const GumboNode*> elements(GumboTag tag) const {
        std::vector<const GumboNode*> found;
        collect(output_->root, tag, found);
        return found;
    }

    std::vector<std::string> texts(GumboTag tag) const {
        std::vector<std::string> texts;
        for (const auto* element : elements(tag)) {
            texts.push_back(text(element));
        }
        return texts;
    }

    // Joins the text of all nested elements. The parser has already decoded character references,
    // so a cell written as a&amp;b gives "a&b". Comments and other node types give an empty
    // string.
    static std::string text(const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
            return node->v.text.text;
        }
        std::string text;
        if (node->type == GUMBO_NODE_ELEMENT) {
            for (unsigned index = 0; index < node->v.element.children.length; ++index) {
                text +=
                    HtmlDocument::text(static_cast<const GumboNode*>(node->v.element.children.data[index]));
            }
        }
        return text;
    }

private:
    // Visits a node before its children and goes on below a match, so nested elements with the
    // same tag are found too.
    static void collect(const GumboNode* node, GumboTag tag, std::vector<const GumboNode*>& found) {
        if (node->type != GUMBO_NODE_ELEMENT) {
            return;
        }
        if (node->v.element.tag == tag) {
            found.push_back(node);
        }
        for (unsigned index = 0; index < node->v.element.children.length; ++index) {
            collect(static_cast<const GumboNode*>(node->v.element.children.data[index]), tag, found);
        }
    }

    // Declared before output_, since members are initialised in this order and the parse reads
    // html_.
    std::string html_;
    GumboOutput* output_;
};

// A missing file gives an empty string instead of an exception, so the check on the contents is
// what fails.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> texts(const std::vector<DiagnosticsLogEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        texts.push_back(entry.text);
    }
    return texts;
}

// The cast to a reference throws std::bad_cast if another kind of queue is installed, so a test
// cannot go on with a queue it does not control.
platform::ManualMainQueue& mainQueue() {
    return dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
}

// GoogleTest makes a new fixture for each test, so each starts with its own `diagnostics` and no
// manager until start() or create() is called.
class DiagnosticsManagerTest : public testing::Test {
protected:
    std::filesystem::path reportPath() const {
        return diagnostics.sharing().desktopFolder() / "Orvell-Diagnostics-Report.html";
    }

    // Runs the save-and-share flow that shareDiagnosticReport() leaves on the main queue.
    void share() {
        // The report is made inside this call; the drain then runs the posted job that saves and
        // mails it. If the making fails, the failure has been told before the drain.
        diagnostics.manager().shareDiagnosticReport();
        mainQueue().drain();
    }

    // Runs the flow whose report is made on a thread of its own; true once it said it is done.
    bool shareOffTheMainQueue() {
        // A plain bool is enough, because the callback runs inside drain() on this thread and not
        // on the thread that makes the report.
        bool finished = false;
        diagnostics.manager().shareDiagnosticReport([&finished] { finished = true; });
        const auto guard = std::chrono::steady_clock::now() + 10s;
        // The other thread posts its job at an unknown moment, so the queue is drained again and
        // again. The limit of 10 s is real time and keeps a lost job from hanging the test.
        while (!finished && std::chrono::steady_clock::now() < guard) {
            mainQueue().drain();
            std::this_thread::yield();
        }
        return finished;
    }

    // Lets the reminder's delay pass and shows it.
    void passReminderDelay() {
        // The task must be asleep before the clock moves, or the step of 3 s might not count
        // towards its delay. A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(diagnostics.clock().waitForSleepers(1));
        diagnostics.clock().advance(3s);
        // The reminder's task posts to the main queue right after its sleep ends.
        const auto guard = std::chrono::steady_clock::now() + 10s;
        // Moving the clock wakes the task on another thread, so its job may reach the queue a
        // little later.
        while (mainQueue().pendingCount() == 0 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::yield();
        }
        mainQueue().drain();
    }

    // The user is told at once, and nothing waits to remind them of an attachment.
    void expectFailureNotice() const {
        EXPECT_THAT(diagnostics.sharing().feedbackMails(), IsEmpty());
        // The failure notice and the attachment reminder both go through showReminder(), so the
        // title and message tell which one was shown.
        const auto reminders = diagnostics.sharing().reminders();
        ASSERT_EQ(reminders.size(), 1u);
        EXPECT_EQ(reminders[0].title, "Report failed");
        EXPECT_EQ(reminders[0].message, "The report could not be saved");
        EXPECT_EQ(reminders[0].buttonTitle, "OK");
        EXPECT_EQ(diagnostics.errorHandler().reports().size(), 1u);
        // No sleeper means that remindToAttach() was not reached.
        EXPECT_EQ(diagnostics.clock().sleeperCount(), 0u);
    }

    ScopedDiagnosticsLog diagnostics;
};

// Early lines are not kept for later: the diagnostics log starts with the line written after
// start(), while the system log has both.
TEST_F(DiagnosticsManagerTest, LinesBeforeTheManagerAreDroppedButReachTheSystemLog) {
    plintha::log("Early", "before the manager");
    EXPECT_FALSE(DiagnosticsManager::isLoggerReady());

    diagnostics.start();
    plintha::log("Early", "after the manager");

    EXPECT_TRUE(DiagnosticsManager::isLoggerReady());
    EXPECT_THAT(texts(diagnostics.entries()), ElementsAre("after the manager"));
    EXPECT_THAT(diagnostics.systemLogEntries(),
                ElementsAre(platform::SystemLogEntry{SystemLogLevel::info, AppDetails::idString(), "Early",
                                                     "before the manager"},
                            platform::SystemLogEntry{SystemLogLevel::info, AppDetails::idString(), "Early",
                                                     "after the manager"}));
}

// A warning differs between the logs: in the diagnostics log it has a marker but is not an error
// entry, while the system log takes it at error level.
TEST_F(DiagnosticsManagerTest, LinesGoToBothLogsWithTheirMarkersAndLevels) {
    diagnostics.start();
    const std::runtime_error error("disk full");

    plintha::log("Exports", "Exported 3 listens");
    plintha::logWarning("Exports", "No folder access granted, skipping export");
    plintha::logError("Exports", error, "Failed to export");
    plintha::logError("Exports", error);

    const auto entries = diagnostics.entries();
    // An error entry holds the type, the message and then the marked description. The fourth call
    // has no description, so its text stops after "disk full".
    EXPECT_THAT(texts(entries),
                ElementsAre("Exported 3 listens", "🟡 No folder access granted, skipping export",
                            "ERROR: std::runtime_error | disk full | 🔴 Failed to export",
                            "ERROR: std::runtime_error | disk full"));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(entries[0].isError);
    EXPECT_FALSE(entries[1].isError);
    EXPECT_TRUE(entries[2].isError);
    // The location holds the bare file name of the call, without its folders, followed by the
    // line.
    EXPECT_THAT(entries[0].location, testing::StartsWith("DiagnosticsManagerTest.cpp:L"));

    const auto& id = AppDetails::idString();
    EXPECT_THAT(
        diagnostics.systemLogEntries(),
        ElementsAre(
            platform::SystemLogEntry{SystemLogLevel::info, id, "Exports", "Exported 3 listens"},
            platform::SystemLogEntry{SystemLogLevel::error, id, "Exports",
                                     "No folder access granted, skipping export"},
            platform::SystemLogEntry{SystemLogLevel::error, id, "Exports", "Failed to export: disk full"},
            platform::SystemLogEntry{SystemLogLevel::error, id, "Exports", "disk full"}));
}

TEST_F(DiagnosticsManagerTest, LoggingFromManyThreadsKeepsEveryLine) {
    diagnostics.start();
    {
        // The inner block ends the life of the jthreads, which joins them, so every line has been
        // recorded before the count.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            // Captured by value, as the loop changes its variable while the threads run.
            threads.emplace_back([thread] {
                for (int line = 0; line < 50; ++line) {
                    DiagnosticsManager::log("thread " + std::to_string(thread) + " line " +
                                            std::to_string(line));
                }
            });
        }
    }
    // 4 threads with 50 lines each make 200.
    EXPECT_EQ(diagnostics.entries().size(), 200u);
}

TEST_F(DiagnosticsManagerTest, AFailedLoggerSetUpIsReportedAndLeavesLoggingOff) {
    // A file where the log's folder should be makes the set-up fail.
    auto environment = diagnostics.environment();
    // Takes the place of the log's folder with a plain file, so the folder cannot be made.
    std::ofstream(environment.logFile.parent_path()) << "not a folder";

    // Calls create() directly in order to pass the environment prepared above.
    const auto manager = DiagnosticsManager::create({}, ScopedDiagnosticsLog::presentationCopy(),
                                                    "support@example.org", environment);
    plintha::log("Later", "dropped");

    EXPECT_FALSE(DiagnosticsManager::isLoggerReady());
    // The manager is published even though its logger failed, so reports can still be shared.
    EXPECT_EQ(DiagnosticsManager::shared(), manager);
    ASSERT_EQ(diagnostics.errorHandler().reports().size(), 1u);
    EXPECT_THAT(diagnostics.errorHandler().reports()[0].type, testing::HasSubstr("filesystem_error"));
    EXPECT_THAT(diagnostics.errorHandler().reports()[0].metadata, IsEmpty());
    EXPECT_THAT(DiagnosticsManager::loggedEntries(), IsEmpty());
    const auto systemLog = diagnostics.systemLogEntries();
    // Two entries: the failed set-up and the later line, which the diagnostics log dropped but the
    // system log still took.
    ASSERT_EQ(systemLog.size(), 2u);
    EXPECT_EQ(systemLog[0].level, SystemLogLevel::error);
    EXPECT_EQ(systemLog[0].category, "DiagnosticsManager");
    EXPECT_THAT(systemLog[0].message, testing::StartsWith("Failed to setup Diagnostics Logger: "));
}

TEST_F(DiagnosticsManagerTest, ASecondManagerKeepsTheLogOfTheRun) {
    diagnostics.start();
    plintha::log("Test", "first");
    // Uses the same log file as the first manager, so setUpLogger() takes over the existing logger
    // and "first" is not lost.
    const auto second = DiagnosticsManager::create({}, ScopedDiagnosticsLog::presentationCopy(),
                                                   "other@example.org", diagnostics.environment());
    plintha::log("Test", "second");

    EXPECT_EQ(DiagnosticsManager::shared(), second);
    EXPECT_THAT(texts(diagnostics.entries()), ElementsAre("first", "second"));
}

TEST_F(DiagnosticsManagerTest, FilenameIsTheAppNameWithoutBlanks) {
    diagnostics.start();
    EXPECT_EQ(diagnostics.manager().filename(), "Orvell-Diagnostics-Report.html");
}

TEST_F(DiagnosticsManagerTest, ReportIsAValidDocumentWithDefaultAndRegisteredChapters) {
    // What the killed run before this one wrote last.
    const auto logFile = diagnostics.environment().logFile;
    std::filesystem::create_directories(logFile.parent_path());
    // Written before start(), because the logger's set-up is what turns an existing file into the
    // previous session's entries.
    std::ofstream(logFile)
        << R"({"time":0,"location":"a.cpp:L1","text":"the last line before the kill","error":false})" << '\n';
    diagnostics.start({{"Channels",
                        [] {
                            return HtmlFragment::keyValueTable({{"Last.fm", "3 scrobbles"}});
                        }},
                       {"Settings", [] { return HtmlFragment::paragraph("Listening on launch"); }}});
    plintha::log("Test", "a line for the report");

    share();

    const auto html = readFile(reportPath());
    const HtmlDocument document(html);
    EXPECT_TRUE(document.hasDoctype());
    // Prints the whole document on failure, since the count alone does not show where the error
    // is.
    EXPECT_EQ(document.errorCount(), 0u) << html;
    // The default chapters come first, then the registered ones in the order they were given.
    EXPECT_THAT(document.texts(GUMBO_TAG_H2),
                ElementsAre("General information", "App & System Details", "Log", "Previous Session Log",
                            "Channels", "Settings"));
    EXPECT_THAT(document.texts(GUMBO_TAG_TITLE), ElementsAre("Orvell Diagnostics Report"));
    EXPECT_THAT(document.texts(GUMBO_TAG_TD), testing::Contains("a line for the report"));
    EXPECT_THAT(document.texts(GUMBO_TAG_TD), testing::Contains("the last line before the kill"));
    EXPECT_THAT(document.texts(GUMBO_TAG_TD), testing::Contains("3 scrobbles"));
    EXPECT_THAT(document.texts(GUMBO_TAG_P), testing::Contains("Listening on launch"));
}

TEST_F(DiagnosticsManagerTest, LoggedMarkupCannotChangeTheReport) {
    // Closes the cell, row and table and then opens a heading. Written out unescaped, it would add
    // a script element and a chapter named "Injected".
    const std::string hostile = "<script>alert(1)</script>&\"'</td></tr></table><h2>Injected</h2>";
    // The same text serves as chapter title, column heading and cell, and below as log line, error
    // message and description, so each of these places has to escape it.
    diagnostics.start({{hostile, [hostile] { return HtmlFragment::table({hostile}, {{hostile}}); }}});
    plintha::log("Test", hostile);
    plintha::logError("Test", std::runtime_error(hostile), hostile);

    share();

    const HtmlDocument document(readFile(reportPath()));
    EXPECT_EQ(document.errorCount(), 0u);
    EXPECT_THAT(document.elements(GUMBO_TAG_SCRIPT), IsEmpty());
    EXPECT_THAT(document.texts(GUMBO_TAG_H2), ElementsAre("General information", "App & System Details",
                                                          "Log", "Previous Session Log", hostile));
    const auto cells = document.texts(GUMBO_TAG_TD);
    // The parser undoes the escaping, so a cell that was escaped once reads exactly like the
    // original; escaping it twice would show here as well.
    EXPECT_THAT(cells, testing::Contains(hostile));
    EXPECT_THAT(cells, testing::Contains("ERROR: std::runtime_error | " + hostile + " | 🔴 " + hostile));
}

TEST_F(DiagnosticsManagerTest, NotSandboxedTheReportReplacesTheOneOnTheDesktopAndIsMailed) {
    diagnostics.start();
    // The Desktop folder does not exist yet in a fresh fixture, and the older report needs it.
    std::filesystem::create_directories(reportPath().parent_path());
    std::ofstream(reportPath()) << "an older report";

    share();

    EXPECT_THAT(readFile(reportPath()), testing::StartsWith("<!DOCTYPE html>"));
    // No suggestion means that the save dialog was not opened.
    EXPECT_THAT(diagnostics.sharing().suggestedDestinations(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), ElementsAre(reportPath()));
    const auto mails = diagnostics.sharing().composedMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, "support@example.org");
    EXPECT_EQ(mails[0].subject, "Orvell " + AppDetails::versionWithBuild() + " feedback");
    EXPECT_EQ(mails[0].attachment, reportPath());
    // The three checks from here show that no fallback was used: no feedback mail, no mail URL and
    // no opened folder.
    EXPECT_THAT(diagnostics.sharing().feedbackMails(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().mailUrls(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().openedFolders(), IsEmpty());
    EXPECT_THAT(texts(diagnostics.entries()),
                testing::Contains("Writing diagnostic report to file://" + reportPath().string()));

    // The queue is already empty here, so the reminder depends on the clock and not on another
    // drain.
    EXPECT_THAT(diagnostics.sharing().reminders(), IsEmpty());
    passReminderDelay();
    const auto reminders = diagnostics.sharing().reminders();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].title, "Attach the report");
    EXPECT_EQ(reminders[0].message, "Please attach Orvell-Diagnostics-Report.html to the mail.");
    EXPECT_EQ(reminders[0].buttonTitle, "OK");
}

// Nothing creates the Desktop folder beforehand, so a saved report shows that saveAndShare() made
// it.
TEST_F(DiagnosticsManagerTest, NotSandboxedAMissingDesktopFolderIsMade) {
    diagnostics.start();
    share();
    EXPECT_TRUE(std::filesystem::is_regular_file(reportPath()));
}

TEST_F(DiagnosticsManagerTest, SandboxedTheReportGoesWhereTheUserChose) {
    // The second argument turns the sandbox flag on, which makes the flow ask for a destination.
    diagnostics.start({}, true);
    const auto chosen = diagnostics.folder() / "My report.html";
    // Set before share(), because the dialog is asked for while the queue is drained.
    diagnostics.sharing().answerSaveDialog(chosen);

    share();

    // The dialog is offered the Desktop path, yet nothing is written there once the user picks
    // another one.
    EXPECT_THAT(diagnostics.sharing().suggestedDestinations(), ElementsAre(reportPath()));
    EXPECT_THAT(readFile(chosen), testing::StartsWith("<!DOCTYPE html>"));
    EXPECT_FALSE(std::filesystem::exists(reportPath()));
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), ElementsAre(chosen));
    passReminderDelay();
    ASSERT_EQ(diagnostics.sharing().reminders().size(), 1u);
    // The message names the file as the user called it, not the default name.
    EXPECT_EQ(diagnostics.sharing().reminders()[0].message, "Please attach My report.html to the mail.");
}

TEST_F(DiagnosticsManagerTest, SandboxedCancellingTheSaveDialogOpensAFeedbackMail) {
    diagnostics.start({}, true);
    diagnostics.sharing().answerSaveDialog(std::nullopt);

    share();

    EXPECT_THAT(diagnostics.sharing().feedbackMails(), ElementsAre("Opted to not save diagnostic report"));
    // The cancellation is the sole entry, so the flow ended before the line that announces the
    // write.
    EXPECT_THAT(texts(diagnostics.entries()), ElementsAre("Customer cancelled saving diagnostic report"));
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().composedMails(), IsEmpty());
    // With no mail started there is nothing to attach, so no reminder waits.
    EXPECT_EQ(diagnostics.clock().sleeperCount(), 0u);
}

TEST_F(DiagnosticsManagerTest, WithoutASupportAddressAFailedGenerationIsShownInsteadOfMailed) {
    // The chapter throws while the report is made, and the empty address turns the feedback mail
    // into a notice on screen.
    diagnostics.start({{"Broken", []() -> HtmlFragment { throw std::runtime_error("no database"); }}}, false,
                      "");

    share();

    expectFailureNotice();
}

TEST_F(DiagnosticsManagerTest, WithoutASupportAddressAFailedWriteIsShownInsteadOfMailed) {
    diagnostics.start({}, true, "");
    // In a sandbox the chosen path is used as it is and its folders are not made, so opening the
    // file fails.
    diagnostics.sharing().answerSaveDialog(diagnostics.folder() / "missing folder" / "report.html");

    share();

    expectFailureNotice();
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), IsEmpty());
}

TEST_F(DiagnosticsManagerTest, AReportMadeOffTheMainQueueIsOfferedAndThenSaysItIsDone) {
    diagnostics.start({{"Channels", [] { return HtmlFragment::table({"Name"}, {{"Last.fm"}}); }}});

    // The ASSERT comes first because the file and the reveal are certain only once the callback
    // has run.
    ASSERT_TRUE(shareOffTheMainQueue());
    EXPECT_TRUE(std::filesystem::exists(reportPath()));
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), ElementsAre(reportPath()));
}

TEST_F(DiagnosticsManagerTest, AFailedGenerationOffTheMainQueueIsToldAsWhenMadeOnIt) {
    diagnostics.start({{"Broken", []() -> HtmlFragment { throw std::runtime_error("no database"); }}});

    ASSERT_TRUE(shareOffTheMainQueue());
    ASSERT_EQ(diagnostics.errorHandler().reports().size(), 1u);
    // The original message shows that the exception crossed from the build thread to the main
    // queue intact and was not replaced by "unknown error".
    EXPECT_EQ(diagnostics.errorHandler().reports()[0].what, "no database");
    EXPECT_THAT(diagnostics.sharing().feedbackMails(), ElementsAre("Diagnostics report failed to generate"));
}

TEST_F(DiagnosticsManagerTest, AFailedGenerationIsLoggedTrackedAndMailed) {
    diagnostics.start({{"Broken", []() -> HtmlFragment { throw std::runtime_error("no database"); }}});

    // Not share(), because the number of jobs run by the drain is checked: 0 shows that a failed
    // generation posts nothing.
    diagnostics.manager().shareDiagnosticReport();

    EXPECT_EQ(mainQueue().drain(), 0u);
    EXPECT_THAT(
        texts(diagnostics.entries()),
        ElementsAre("ERROR: std::runtime_error | no database | 🔴 Failed to generate diagnostic report"));
    ASSERT_EQ(diagnostics.errorHandler().reports().size(), 1u);
    EXPECT_EQ(diagnostics.errorHandler().reports()[0].what, "no database");
    EXPECT_THAT(diagnostics.sharing().feedbackMails(), ElementsAre("Diagnostics report failed to generate"));
    EXPECT_FALSE(std::filesystem::exists(reportPath()));
}

TEST_F(DiagnosticsManagerTest, AFailedWriteIsTrackedAndMailedWithoutRevealOrReminder) {
    diagnostics.start({}, true);
    // The sandbox dialog is the way to steer the write to a folder that does not exist.
    diagnostics.sharing().answerSaveDialog(diagnostics.folder() / "missing folder" / "report.html");

    share();

    ASSERT_EQ(diagnostics.errorHandler().reports().size(), 1u);
    EXPECT_THAT(diagnostics.sharing().feedbackMails(),
                ElementsAre("Diagnostics report couldn't be written to Desktop"));
    const auto entries = diagnostics.entries();
    ASSERT_FALSE(entries.empty());
    // The line announcing the write comes earlier, so the failure has to be the last entry.
    EXPECT_TRUE(entries.back().isError);
    // The middle of the text comes from the file system error and varies with the path, so only
    // the end is compared.
    EXPECT_THAT(entries.back().text, testing::EndsWith(" | 🔴 Failed to write diagnostic report to file"));
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().composedMails(), IsEmpty());
    EXPECT_EQ(diagnostics.clock().sleeperCount(), 0u);
}

TEST_F(DiagnosticsManagerTest, AFolderAtTheDestinationIsNotDeleted) {
    diagnostics.start();
    // The subfolder keeps the folder from being empty. std::filesystem::remove() leaves such a
    // folder alone, and opening its path for writing then fails.
    std::filesystem::create_directories(reportPath() / "keep");

    share();

    EXPECT_TRUE(std::filesystem::exists(reportPath() / "keep"));
    EXPECT_THAT(diagnostics.sharing().feedbackMails(),
                ElementsAre("Diagnostics report couldn't be written to Desktop"));
}

TEST_F(DiagnosticsManagerTest, WithoutAMailProgramAMailUrlSaysWhereTheReportIsAndTheReminderFollows) {
    diagnostics.start();
    // Makes composeEmail() fail, so mailReport() falls back to a mailto: URL, which cannot carry
    // the attachment.
    diagnostics.sharing().setHasMailProgram(false);

    share();

    EXPECT_THAT(diagnostics.sharing().revealedFiles(), ElementsAre(reportPath()));
    const auto urls = diagnostics.sharing().mailUrls();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_THAT(urls[0], testing::StartsWith("mailto:support@example.org?"));
    // Compares the decoded parameters, so the test does not depend on how blanks and slashes are
    // escaped or on their order.
    EXPECT_EQ(queryParameters(urls[0]),
              (std::map<std::string, std::string>{
                  {"subject", "Orvell " + AppDetails::versionWithBuild() + " feedback"},
                  {"body", "The report is at " + reportPath().string()}}));
    EXPECT_THAT(diagnostics.sharing().feedbackMails(), IsEmpty());
    EXPECT_THAT(texts(diagnostics.entries()),
                testing::Not(testing::Contains("Email composition service not available")));
    passReminderDelay();
    // The reminder matters most here, since the user has to attach the file by hand.
    EXPECT_EQ(diagnostics.sharing().reminders().size(), 1u);
}

TEST_F(DiagnosticsManagerTest, WithNoWayToMailTheFailureIsLoggedAndTheReminderStillFollows) {
    diagnostics.start();
    diagnostics.sharing().setHasMailProgram(false);
    // With the URL handler gone too, both ways to start a mail fail, and the log line is what
    // records it.
    diagnostics.sharing().setHasMailUrlHandler(false);

    share();

    EXPECT_THAT(texts(diagnostics.entries()), testing::Contains("Email composition service not available"));
    passReminderDelay();
    EXPECT_EQ(diagnostics.sharing().reminders().size(), 1u);
}

TEST_F(DiagnosticsManagerTest, WithoutAFileManagerTheReportsFolderIsOpened) {
    diagnostics.start();
    // Makes showInFileManager() fail, so reveal() opens the folder that holds the report; the mail
    // is still started afterwards.
    diagnostics.sharing().setHasFileManager(false);

    share();

    EXPECT_THAT(diagnostics.sharing().openedFolders(), ElementsAre(reportPath().parent_path()));
    EXPECT_EQ(diagnostics.sharing().composedMails().size(), 1u);
}

TEST_F(DiagnosticsManagerTest, WithoutASupportAddressTheFlowEndsWithTheReportSavedAndShown) {
    // The same empty address as in the failure tests, but here the write succeeds: the report is
    // revealed and the flow stops before mailReport().
    diagnostics.start({}, false, "");

    share();

    EXPECT_TRUE(std::filesystem::is_regular_file(reportPath()));
    EXPECT_THAT(diagnostics.sharing().revealedFiles(), ElementsAre(reportPath()));
    EXPECT_THAT(diagnostics.sharing().composedMails(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().mailUrls(), IsEmpty());
    EXPECT_THAT(diagnostics.sharing().feedbackMails(), IsEmpty());
    // The log keeps the path, because no mail tells where the report is.
    EXPECT_THAT(
        texts(diagnostics.entries()),
        testing::Contains("No support address; the diagnostic report stays at " + reportPath().string()));
    EXPECT_EQ(diagnostics.clock().sleeperCount(), 0u);
}

} // namespace
} // namespace plintha
