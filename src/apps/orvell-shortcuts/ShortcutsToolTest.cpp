/*
 * Runs the orvell-shortcuts tool as a child process and checks the exit status and captured output
 * of its list and run commands. A test fills the workflow folder through the fixture, starts the
 * tool with a list of arguments and compares what came back. Scripts that must not run create a
 * marker file when they do, so the refusal tests end by checking that no marker exists.
 */
#include "apps/orvell-shortcuts/ShortcutsCommand.h"
#include "core/channels/shortcuts/ChildProcess.h"
#include "core/channels/shortcuts/testing/ShortcutsTestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::HasSubstr;
using testing::Not;

// GoogleTest builds a new fixture, and with it a new folders_, for each test, so a test has to
// write the workflows it needs itself.
class ShortcutsToolTest : public testing::Test {
protected:
    std::filesystem::path folder() const { return folders_.workflows(); }
    // Where a workflow that ran leaves its mark.
    std::filesystem::path marker() const { return folders_.root() / "ran"; }

    void writeWorkflow(const std::string& name, const std::string& body) const {
        folders_.writeWorkflow(name, body);
    }
    // A script outside the folder that leaves the marker when anything runs it.
    std::filesystem::path writeOutsider(const std::filesystem::path& path) const {
        // The single quotes keep a marker path with spaces together as one shell word; the path
        // itself must not contain a single quote.
        ShortcutsTestFolder::writeScript(path, "touch '" + marker().string() + "'");
        return path;
    }

    static ProcessOutcome tool(const std::vector<std::string>& arguments) {
        return ChildProcess::run(ORVELL_SHORTCUTS_TOOL, arguments, ChildProcess::Output::capture);
    }

private:
    ShortcutsTestFolder folders_;
};

TEST_F(ShortcutsToolTest, ListsTheExecutableFilesOfTheFolderSorted) {
    writeWorkflow("beta", "exit 0");
    writeWorkflow("Alpha", "exit 0");
    writeWorkflow("Log It ", "exit 0");
    std::ofstream(folder() / "notes.txt") << "not a workflow\n";
    // A directory usually has its execute bits set, so only the check for a regular file keeps
    // this one out of the list.
    std::filesystem::create_directories(folder() / "subfolder");
    // The target is an executable script, so being a link is the only thing that can exclude this
    // entry.
    std::filesystem::create_symlink(writeOutsider(folder().parent_path() / "outside"), folder() / "link");

    const auto listed = tool({"list"});

    EXPECT_EQ(listed.status, 0) << listed.standardError;
    // The order goes by byte value: 'A' (0x41), 'L' (0x4c), 'b' (0x62). Sorting without regard to
    // case would put beta second. The blank at the end of "Log It " belongs to the name and must
    // survive.
    EXPECT_EQ(listed.standardOutput, "Alpha\nLog It \nbeta\n");
    EXPECT_EQ(listed.standardError, "");
}

TEST_F(ShortcutsToolTest, ListsNothingBeforeTheFolderExists) {
    // std::filesystem::remove takes away a directory only while it is empty, so no workflow may be
    // written before this.
    std::filesystem::remove(folder());

    const auto listed = tool({"list"});

    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.standardOutput, "");
}

TEST_F(ShortcutsToolTest, AFolderThatCannotBeReadFailsTheListing) {
    std::filesystem::remove(folder());
    // The path exists, so WorkflowFolder::names() does not return early with an empty list; its
    // directory_iterator throws because the path is no directory.
    std::ofstream(folder()) << "a file where the folder belongs\n";

    const auto listed = tool({"list"});

    EXPECT_EQ(listed.status, shortcutsExitStatus::cannotReadFolder);
    EXPECT_THAT(listed.standardError, HasSubstr("cannot read the workflow folder"));
}

TEST_F(ShortcutsToolTest, RunsTheWorkflowWithTheInputFileAsItsArgument) {
    // Prints the number of arguments before the file's content, so the expected "1|" proves that
    // the input path is the only argument.
    writeWorkflow("Log Song", R"(printf '%s|' "$#"; cat "$1")");
    const auto input = folder().parent_path() / "input.json";
    std::ofstream(input) << R"({"title": "Teardrop"})";

    const auto ran = tool({"run", "Log Song", "--input-path", input.string()});

    EXPECT_EQ(ran.status, 0) << ran.standardError;
    EXPECT_EQ(ran.standardOutput, R"(1|{"title": "Teardrop"})");
}

TEST_F(ShortcutsToolTest, EndsWithTheStatusAndErrorOutputOfAFailingWorkflow) {
    writeWorkflow("Fails", "echo 'the server said no' >&2; exit 3");

    const auto ran = tool({"run", "Fails", "--input-path", "/dev/null"});

    EXPECT_EQ(ran.status, 3);
    // Compared as a whole, so the tool may add no message of its own to what the workflow wrote.
    EXPECT_EQ(ran.standardError, "the server said no\n");
}

TEST_F(ShortcutsToolTest, AMissingWorkflowIsNotFound) {
    writeWorkflow("Log Song", "exit 0");

    // Differs from the stored name only in the case of one letter, so the test relies on a file
    // system that tells case apart.
    const auto ran = tool({"run", "Log song", "--input-path", "/dev/null"});

    EXPECT_EQ(ran.status, shortcutsExitStatus::notFound);
    EXPECT_THAT(ran.standardError, HasSubstr("workflow 'Log song' not found"));
}

TEST_F(ShortcutsToolTest, RefusesNamesThatCouldLeaveTheFolder) {
    // Two of the names below lead to real scripts, here and in "sub". Without them a refusal could
    // not be told from a file that is simply absent.
    writeOutsider(folder().parent_path() / "outside");
    writeOutsider(folder() / "sub" / "inner");
    // The last name holds U+0085, a control character that takes two bytes in UTF-8; the escape
    // ends before "line" because 'l' is no hexadecimal digit.
    const std::vector<std::string> names{
        "",          ".",        "..",      "../outside",      "sub/inner", "/bin/true", "line\nbreak",
        "tab\there", "bell\x07", "del\x7f", "next\xc2\x85line"};
    for (const auto& name : names) {
        const auto ran = tool({"run", name, "--input-path", "/dev/null"});

        EXPECT_EQ(ran.status, shortcutsExitStatus::refusedName) << name;
        EXPECT_THAT(ran.standardError, HasSubstr("refused workflow name")) << name;
        // The name has to be turned down for its form, before a lookup could report it as missing.
        EXPECT_THAT(ran.standardError, Not(HasSubstr("not found"))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(ShortcutsToolTest, RunsNoLinkAndNoFileThatIsNotExecutable) {
    std::filesystem::create_directories(folder());
    std::filesystem::create_symlink(writeOutsider(folder().parent_path() / "outside"), folder() / "link");
    // A file made by std::ofstream gets no execute bit. The script is otherwise complete, so
    // running it through a shell would leave the marker.
    std::ofstream(folder() / "notes") << "#!/bin/sh\ntouch '" << marker().string() << "'\n";

    for (const std::string name : {"link", "notes"}) {
        const auto ran = tool({"run", name, "--input-path", "/dev/null"});

        EXPECT_EQ(ran.status, shortcutsExitStatus::cannotRun) << name;
        EXPECT_THAT(ran.standardError, HasSubstr("is not an executable regular file")) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(ShortcutsToolTest, OtherCommandLinesGetTheUsage) {
    // In turn: no command, an unknown command, run without a name, a wrong option, and one
    // argument too many.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"lists"}, {"run"}, {"run", "A", "--input"}, {"run", "A", "--input-path", "x", "y"}}) {
        const auto ran = tool(arguments);

        EXPECT_EQ(ran.status, shortcutsExitStatus::usage);
        EXPECT_THAT(ran.standardError, HasSubstr("usage: orvell-shortcuts list"));
    }
}

} // namespace
} // namespace orvell
