/*
 * Tests ShortcutsRunner::run and ShortcutsListFetcher against a tool started as a real process.
 * The fixture supplies the tool's path and predictable UUIDs; a test writes its workflows as shell
 * scripts into the test folder, runs them and then looks at the thrown error, the log, the error
 * handler's reports and the temporary files left behind. Scripts leave their observations in files
 * under the folder's root. Where processes or threads have to meet, named pipes set the order
 * instead of delays.
 */
#include "core/channels/shortcuts/ShortcutsRunner.h"

#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "core/channels/shortcuts/ShortcutsListFetcher.h"
#include "core/channels/shortcuts/ShortcutsTool.h"
#include "core/channels/shortcuts/testing/ShortcutsTestFolder.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Level = platform::SystemLogLevel;

// The dependency scope refers back to this object, so scope_ is declared last: it is built after
// toolPath has its value and destroyed before toolPath goes.
class ShortcutsRunnerTest : public testing::Test {
protected:
    ShortcutsRunnerTest()
        : scope_([this](platform::DependencyValues& values) {
              // Reads toolPath at the time of the call, so a test can still point it elsewhere
              // after the fixture is built.
              values.set<ShortcutsToolKey>({.path = [this] { return toolPath; }});
              // Makes the input file's name predictable: the first one generated is the all-zero
              // UUID that the tests below spell out.
              values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
          }) {}

    // Runs and returns the ShortcutsError the run throws.
    static ShortcutsError failure(const std::function<void()>& operation) {
        // Only a ShortcutsError is caught; another exception escapes and fails the test by itself.
        try {
            operation();
        } catch (const ShortcutsError& error) {
            return error;
        }
        // Records the failure without leaving the function, since the fatal assertions need a void
        // return type. The error returned next only satisfies the signature.
        ADD_FAILURE() << "no ShortcutsError";
        return ShortcutsError(ShortcutsError::Case::listFailed, "none thrown");
    }

    ShortcutsTestFolder folder;
    ChannelTestEnvironment environment;
    std::filesystem::path toolPath = ORVELL_SHORTCUTS_TOOL;

private:
    platform::DependencyScope scope_;
};

TEST_F(ShortcutsRunnerTest, HandsTheInputOverAsAPrivateFileThatIsGoneAfterwards) {
    const auto seen = folder.root() / "seen";
    // The workflow gets the input file's path as $1. It writes the file's mode first, then appends
    // the path and the content, so one file shows all three. The spaces around the name check that
    // it reaches the tool untrimmed.
    folder.writeWorkflow(" Log It ", "stat -c '%a' \"$1\" > '" + seen.string() + "'; echo \"$1\" >> '" +
                                         seen.string() + "'; cat \"$1\" >> '" + seen.string() + "'");
    const std::string input = "{\n  \"title\": \"Für Elise\"\n}";

    ShortcutsRunner::run(" Log It ", input);

    const auto expectedPath = folder.temporary() / "00000000-0000-0000-0000-000000000000.json";
    std::ifstream file(seen);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The mode 600 means that only the owner can read or write the input.
    EXPECT_EQ(content, "600\n" + expectedPath.string() + "\n" + input);
    EXPECT_THAT(folder.temporaryFiles(), IsEmpty());
    EXPECT_THAT(environment.logged(ShortcutsRunner::category, Level::info),
                ElementsAre("Running workflow ' Log It '", "Workflow ' Log It ' completed successfully"));
}

// No workflow is written here, and the trailing space has to survive into the error. A missing
// workflow is an expected outcome, so nothing goes to the error handler.
TEST_F(ShortcutsRunnerTest, AMissingWorkflowIsNotFoundUnderTheNameAsPassed) {
    const auto error = failure([] { ShortcutsRunner::run("Log It ", "{}"); });

    EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::workflowNotFound, "Log It "));
    EXPECT_STREQ(error.what(), "Workflow 'Log It ' not found");
    EXPECT_EQ(error.missingWorkflowName(), "Log It ");
    EXPECT_THAT(folder.temporaryFiles(), IsEmpty());
    EXPECT_TRUE(environment.errorHandler().reports().empty());
}

// A refused name counts as executionFailed, not as workflowNotFound, so the tool's own text stays
// available in the payload.
TEST_F(ShortcutsRunnerTest, ANameTheToolRefusesFailsTheRunWithTheToolsExplanation) {
    const auto error = failure([] { ShortcutsRunner::run("../escape", "{}"); });

    EXPECT_EQ(error.errorCase(), ShortcutsError::Case::executionFailed);
    EXPECT_THAT(error.payload(), HasSubstr("refused workflow name"));
}

// What a failing workflow writes to its error output, and whether the run should then count as
// workflowNotFound.
struct ErrorOutputCase {
    std::string errorOutput;
    bool notFound;
};

TEST_F(ShortcutsRunnerTest, TheErrorOutputDecidesWhetherTheWorkflowWasNotFound) {
    // Upper and lower case make no difference. "couldn't find" counts with the straight apostrophe
    // but not with the typographic U+2019; the fourth text matches only through its "Not Found".
    const std::vector<ErrorOutputCase> cases{
        {"Error: The shortcut NOT FOUND.\n", true},
        {"We Couldn't Find that shortcut", true},
        {"couldn\u2019t find it", false},
        {"couldn\u2019t find it: Not Found", true},
        {"The workflow stopped at step 2\n", false},
    };
    for (const auto& testCase : cases) {
        // The text goes through a file that the script prints, so the apostrophe in "Couldn't"
        // needs no shell quoting. The unnamed stream closes at the end of the statement, before
        // the run reads the file.
        std::ofstream(folder.root() / "stderr") << testCase.errorOutput;
        folder.writeWorkflow("Fails", "cat '" + (folder.root() / "stderr").string() + "' >&2; exit 1");

        const auto error = failure([] { ShortcutsRunner::run("Fails", "{}"); });

        if (testCase.notFound) {
            EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::workflowNotFound, "Fails"))
                << testCase.errorOutput;
        } else {
            // The payload is the complete error output, including its trailing newline.
            EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::executionFailed, testCase.errorOutput))
                << testCase.errorOutput;
        }
    }
    EXPECT_THAT(folder.temporaryFiles(), IsEmpty());
}

TEST_F(ShortcutsRunnerTest, AFailureWithoutExplanationHasAnEmptyMessage) {
    folder.writeWorkflow("Quiet", "exit 2");

    const auto error = failure([] { ShortcutsRunner::run("Quiet", "{}"); });

    EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::executionFailed, ""));
    EXPECT_STREQ(error.what(), "Workflow execution failed: ");
    // The exit status appears only in the log; the error itself carries just the empty text.
    EXPECT_THAT(environment.logged(ShortcutsRunner::category, Level::error),
                ElementsAre("Workflow failed with status 2: "));
}

TEST_F(ShortcutsRunnerTest, ErrorOutputThatIsNotUTF8CountsAsEmpty) {
    // The octal escape \377 yields the byte 0xFF, which never occurs in UTF-8. It voids the whole
    // output, so the readable "not found" before it does not turn the failure into
    // workflowNotFound.
    folder.writeWorkflow("Garbled", "printf 'not found \\377' >&2; exit 1");

    EXPECT_EQ(failure([] { ShortcutsRunner::run("Garbled", "{}"); }),
              ShortcutsError(ShortcutsError::Case::executionFailed, ""));
}

TEST_F(ShortcutsRunnerTest, AWorkflowThatWritesMoreThanAPipeHoldsDoesNotStall) {
    // 300000 bytes exceed the 65536 a Linux pipe holds by default. If the output were read only
    // after the exit, the script would block on writing and the run would never end.
    folder.writeWorkflow("Chatty", "head -c 300000 /dev/zero | tr '\\0' x >&2; exit 1");

    const auto error = failure([] { ShortcutsRunner::run("Chatty", "{}"); });

    EXPECT_EQ(error.payload(), std::string(300000, 'x'));
}

TEST_F(ShortcutsRunnerTest, AToolThatCannotStartFailsTheRunAndIsReported) {
    // Nothing exists at this path, so starting the process fails before any workflow is looked up.
    toolPath = folder.root() / "missing-tool";

    const auto error = failure([] { ShortcutsRunner::run("Log It", "{}"); });

    EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::executionFailed,
                                    "Failed to launch: No such file or directory"));
    // Unlike a missing workflow, a tool that cannot start is reported to the error handler, with
    // the workflow's name attached.
    ASSERT_EQ(environment.errorHandler().reports().size(), 1u);
    EXPECT_EQ(environment.errorHandler().reports().front().metadata.at("workflowName"), "Log It");
    EXPECT_THAT(environment.logged(ShortcutsRunner::category, Level::error),
                ElementsAre(HasSubstr("Failed to launch shortcuts CLI: ")));
    EXPECT_THAT(folder.temporaryFiles(), IsEmpty());
}

TEST_F(ShortcutsRunnerTest, AnInputThatCannotBeWrittenStartsNothing) {
    // The workflow would create this file, so its absence shows that the tool was not started.
    const auto marker = folder.root() / "ran";
    folder.writeWorkflow("Log It", "touch '" + marker.string() + "'");
    // Whatever waits under the file's name, the input is never written through it.
    const auto target = folder.root() / "target";
    std::ofstream(target) << "untouched";
    // Occupies the name under which the input is first created. The run has to fail with "File
    // exists" instead of following the link and overwriting the target.
    std::filesystem::create_symlink(target,
                                    folder.temporary() / "00000000-0000-0000-0000-000000000000.json.partial");

    const auto error = failure([] { ShortcutsRunner::run("Log It", "{}"); });

    EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::executionFailed,
                                    "Failed to write input file: File exists"));
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::ifstream file(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()),
              "untouched");
    ASSERT_EQ(environment.errorHandler().reports().size(), 1u);
    EXPECT_EQ(environment.errorHandler().reports().front().metadata.at("workflowName"), "Log It");
    EXPECT_THAT(environment.logged(ShortcutsRunner::category, Level::error),
                ElementsAre(HasSubstr("Failed to write temp file: ")));
}

TEST_F(ShortcutsRunnerTest, AMissingTemporaryFolderFailsTheRunLikeAFailedWrite) {
    // Points the temporary folder at a path that does not exist. Only the start of the message is
    // compared below, not the system's reason.
    setenv("TMPDIR", (folder.root() / "gone").c_str(), 1);

    const auto error = failure([] { ShortcutsRunner::run("Log It", "{}"); });

    EXPECT_EQ(error.errorCase(), ShortcutsError::Case::executionFailed);
    EXPECT_THAT(error.payload(), testing::StartsWith("Failed to write input file: "));
}

TEST_F(ShortcutsRunnerTest, RunsAtTheSameTimeUseTheirOwnInputFiles) {
    const auto fifo = folder.root() / "meeting";
    // Opening a named pipe blocks until its other end is opened too, which is what makes the two
    // workflows wait for each other.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto seen = folder.root() / "seen";
    // Neither workflow gets past the pipe before the other has started, so the runs overlap.
    const auto note = "echo \"$1\" >> '" + seen.string() + "'; ";
    // The note comes before the pipe is touched, so both input paths are recorded by the time the
    // runs can end.
    folder.writeWorkflow("Reader", note + "cat '" + fifo.string() + "' > /dev/null");
    folder.writeWorkflow("Writer", note + "echo x > '" + fifo.string() + "'");

    std::jthread reader([] { ShortcutsRunner::run("Reader", "{}"); });
    std::jthread writer([] { ShortcutsRunner::run("Writer", "{}"); });
    reader.join();
    writer.join();

    std::ifstream file(seen);
    std::vector<std::string> paths;
    for (std::string line; std::getline(file, line);)
        paths.push_back(line);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_THAT(folder.temporaryFiles(), IsEmpty());
}

// Gone, or dead and waiting to be reaped by whoever inherited it.
bool processEnded(int pid) {
    // A process that no longer exists has no stat file, so a failed read means it has ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The line reads like "123 (sleep) Z 1 ...". The name in parentheses may itself contain spaces
    // or parentheses, so the search starts from the last ")"; skipping two characters lands on the
    // state letter, here "Z" for a zombie.
    const auto state = line.substr(line.rfind(')') + 2, 1);
    return state == "Z" || state == "X";
}

TEST_F(ShortcutsRunnerTest, AStopKillsTheWorkflowAndWhatItStarted) {
    const auto fifo = folder.root() / "started";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto pidFile = folder.root() / "pid";
    // The background sleep is a process of its own, started by the workflow. Its PID is saved
    // before the pipe is opened, so the PID file is complete once the stopper wakes up.
    folder.writeWorkflow("Endless", "sleep 600 & echo $! > '" + pidFile.string() + "'; echo up > '" +
                                        fifo.string() + "'; wait");
    std::stop_source stop;
    std::jthread stopper([&] {
        // Blocks until the workflow opens the pipe for writing, so the stop arrives during the run
        // and not before it.
        std::ifstream(fifo).get();
        stop.request_stop();
    });

    EXPECT_THROW(ShortcutsRunner::run("Endless", "{}", stop.get_token()), platform::CancellationError);

    EXPECT_THAT(folder.temporaryFiles(), IsEmpty());
    int sleeper = 0;
    std::ifstream(pidFile) >> sleeper;
    // Guards the loop below: without a PID read from the file, it would be watching no real
    // process.
    ASSERT_GT(sleeper, 0);
    // The kill is delivered asynchronously; this waits for it, not for a time.
    while (!processEnded(sleeper))
        std::this_thread::yield();
}

TEST(ShortcutsListFetcherTest, TrimsDropsAndSortsTheListedNames) {
    struct Case {
        std::string output;
        std::vector<std::string> names;
    };
    // Only newlines separate names, duplicates stay and a carriage return is kept. Capitals sort
    // before small letters. The accented names sort by their composed form, so "Cafz" precedes
    // "Café", yet the decomposed spelling is returned as it was listed. One invalid byte empties
    // the whole list, "Fine" included.
    const std::vector<Case> cases{
        {"B\n  A \n\nc\n", {"A", "B", "c"}},
        {"\n  \n\t\n", {}},
        {"alpha\nZeta\nalpha\n", {"Zeta", "alpha", "alpha"}},
        {"\u00a0Caf\u00e9\u2003\nCafe\u0301s\nCafz\n", {"Cafz", "Caf\u00e9", "Cafe\u0301s"}},
        {"Line\r\n", {"Line\r"}},
        {"Fine\n\xff\n", {}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ShortcutsListFetcher::workflowNames(testCase.output), testCase.names) << testCase.output;
}

// Adds nothing to the fixture; it only gives the listing tests a suite name of their own.
class ShortcutsListFetcherToolTest : public ShortcutsRunnerTest {};

TEST_F(ShortcutsListFetcherToolTest, ListsTheWorkflowsThroughTheTool) {
    // Written in reverse order, so the expected result also shows the sorting.
    folder.writeWorkflow("Log It", "exit 0");
    folder.writeWorkflow("Append to Note", "exit 0");

    EXPECT_EQ(ShortcutsListFetcher::fetchWorkflowNames(),
              (std::vector<std::string>{"Append to Note", "Log It"}));
}

TEST_F(ShortcutsListFetcherToolTest, AFailedListingThrowsTheExplanationAndIsReported) {
    struct Case {
        std::string script;
        std::string message;
        int status;
    };
    // Empty error output stays empty, while undecodable output becomes "Unknown error"; a failed
    // run turns the latter into an empty text instead.
    const std::vector<Case> cases{
        {"printf 'The Shortcuts service is busy' >&2; exit 3", "The Shortcuts service is busy", 3},
        {"exit 1", "", 1},
        {"printf '\\377' >&2; exit 4", "Unknown error", 4},
    };
    // Here the script takes the place of the tool itself and is rewritten for each case.
    toolPath = folder.root() / "fake-tool";
    for (const auto& testCase : cases) {
        ShortcutsTestFolder::writeScript(toolPath, testCase.script);

        const auto error = failure([] { ShortcutsListFetcher::fetchWorkflowNames(); });

        EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::listFailed, testCase.message));
        EXPECT_EQ(error.what(), "Failed to list workflows: " + testCase.message);
        const auto reports = environment.errorHandler().reports();
        ASSERT_FALSE(reports.empty());
        // Reports pile up over the loop, so the last one belongs to the current case.
        EXPECT_EQ(reports.back().metadata.at("terminationStatus"), testCase.status);
    }
    EXPECT_THAT(environment.logged(ShortcutsListFetcher::category, Level::error),
                ElementsAre("shortcuts list failed: The Shortcuts service is busy",
                            "shortcuts list failed: ", "shortcuts list failed: Unknown error"));
}

TEST_F(ShortcutsListFetcherToolTest, AToolThatCannotStartThrowsTheSystemError) {
    toolPath = folder.root() / "missing-tool";

    // Other than run, which wraps a failed start in a ShortcutsError, the listing lets the system
    // error through and leaves reporting to its caller.
    EXPECT_THROW(ShortcutsListFetcher::fetchWorkflowNames(), std::system_error);
    EXPECT_TRUE(environment.errorHandler().reports().empty());
}

} // namespace
} // namespace orvell
