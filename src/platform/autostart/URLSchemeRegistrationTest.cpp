/*
 * Registers a handler in a real folder while small shell scripts stand in for the desktop's tools.
 * The fixture makes its own folder the whole PATH, so a tool exists only once a test has called
 * stub() for it. The scripts append their calls to a log, from which the tests read which tools
 * ran, in what order and with which arguments. XDG_DATA_HOME must be set to a scratch location, as
 * the applications folder below it is deleted after a test.
 */
#include "platform/autostart/URLSchemeRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// A missing file gives an empty string, as the stream then has nothing to iterate over.
std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::string entryTemplate =
    "[Desktop Entry]\nType=Application\nName=Orvell\nExec=@ORVELL_DESKTOP_EXEC@ %u\n"
    "MimeType=x-scheme-handler/orvell;\n";

// The desktop's tools as stubs on PATH, which note how they were called and answer `status`.
class URLSchemeRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tools);
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned. PATH must be set when the tests start.
        previousPath = std::getenv("PATH");
        ::setenv("PATH", tools.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", previousPath.c_str(), 1);
        // The call log lies in this folder too, so the next test starts without one.
        std::filesystem::remove_all(tools);
        std::filesystem::remove_all(URLSchemeRegistration::folder());
    }

    // stub("xdg-mime", 1) makes a script that logs "xdg-mime" with its arguments and exits with 1.
    // It logs before it exits, so failing calls are recorded as well. The interpreter has an
    // absolute path and thus runs although PATH holds nothing but the stubs.
    void stub(const std::string& name, int status = 0) {
        const auto script = tools / name;
        // The unnamed stream closes at the end of the statement, so the script is complete before
        // anything can run it.
        std::ofstream(script) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << calls.string() << "'\nexit "
                              << status << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    std::vector<std::string> calledTools() const {
        // When no stub ran there is no log, and the list stays empty.
        std::vector<std::string> lines;
        std::ifstream file(calls);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    const std::filesystem::path tools =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")).parent_path() / "tools";
    // Built from `tools`, so it has to be declared after it: members are initialised in that
    // order.
    const std::filesystem::path calls = tools / "calls";
    std::string previousPath;
    const URLSchemeRegistration registration{"co.tavrin.Orvell.desktop", "orvell", entryTemplate};
};

TEST_F(URLSchemeRegistrationTest, WritesTheEntryRefreshesTheDatabaseAndMakesItTheSchemesDefault) {
    stub("update-desktop-database");
    stub("xdg-mime");
    // The blank calls for quotes and the percent sign for doubling, so the file shows whether the
    // path went through the Exec escaping.
    const std::filesystem::path program = "/opt/100% sure/orvell";
    EXPECT_EQ(registration.path(), std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications" /
                                       "co.tavrin.Orvell.desktop");
    EXPECT_FALSE(registration.isRegistered(program));

    const auto result = registration.registerProgram(program);
    EXPECT_TRUE(result.updatedDatabase);
    EXPECT_TRUE(result.madeDefault);
    EXPECT_EQ(contents(registration.path()),
              "[Desktop Entry]\nType=Application\nName=Orvell\nExec=\"/opt/100%% sure/orvell\" %u\n"
              "MimeType=x-scheme-handler/orvell;\n");
    // The database is refreshed before the default is set, which some desktops check against it.
    EXPECT_EQ(calledTools(), (std::vector<std::string>{
                                 "update-desktop-database " + URLSchemeRegistration::folder().string(),
                                 "xdg-mime default co.tavrin.Orvell.desktop x-scheme-handler/orvell"}));
    EXPECT_TRUE(registration.isRegistered(program));
    // A program that moved is registered anew.
    EXPECT_FALSE(registration.isRegistered("/usr/bin/orvell"));
}

TEST_F(URLSchemeRegistrationTest, MissingOrFailingToolsAreSkippedAndTheEntryIsWrittenAllTheSame) {
    // No stub has been made yet, so PATH holds no tool at all.
    auto result = registration.registerProgram("/usr/bin/orvell");
    EXPECT_FALSE(result.updatedDatabase);
    EXPECT_FALSE(result.madeDefault);
    EXPECT_TRUE(registration.isRegistered("/usr/bin/orvell"));

    stub("update-desktop-database", 1);
    stub("xdg-mime");
    result = registration.registerProgram("/usr/bin/orvell");
    EXPECT_FALSE(result.updatedDatabase);
    EXPECT_TRUE(result.madeDefault);
    // Both calls come from the second registration, as the first had no stub to log anything. The
    // failing database tool did not keep xdg-mime from running.
    EXPECT_EQ(calledTools().size(), 2U);
}

TEST_F(URLSchemeRegistrationTest, RefusesFileNamesOutsideTheFolderAndTemplatesWithoutAProgram) {
    EXPECT_THROW(URLSchemeRegistration("../evil.desktop", "orvell", entryTemplate), std::invalid_argument);
    EXPECT_THROW(URLSchemeRegistration("a.sh", "orvell", entryTemplate), std::invalid_argument);
    EXPECT_THROW(URLSchemeRegistration("a.desktop", "orvell", "[Desktop Entry]\nExec=orvell %u\n"),
                 std::invalid_argument);
}

} // namespace
} // namespace platform
