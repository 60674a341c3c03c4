/*
 * Runs the autostart entry against real files below the folder that XDG_CONFIG_HOME names. That
 * variable must be set before the tests start and has to point to a scratch folder, because the
 * autostart folder is deleted whole after a test.
 */
#include "platform/autostart/AutostartEntry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string.
std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class AutostartEntryTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(AutostartEntry::folder()); }
    AutostartEntry entry{"org.example.Orvell.desktop", "Orvell", {"/usr/bin/orvell", "--hidden"}};
};

TEST_F(AutostartEntryTest, LivesInTheConfigHomesAutostartFolder) {
    EXPECT_EQ(entry.path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" /
                                "org.example.Orvell.desktop");
}

TEST_F(AutostartEntryTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    EXPECT_FALSE(entry.isEnabled());
    entry.setEnabled(true);
    EXPECT_TRUE(entry.isEnabled());
    const auto text = contents(entry.path());
    EXPECT_THAT(text, HasSubstr("[Desktop Entry]\n"));
    // The line break in front ties the key to the start of a line, and the one behind shows that
    // nothing follows the arguments.
    EXPECT_THAT(text, HasSubstr("\nExec=/usr/bin/orvell --hidden\n"));
    EXPECT_THAT(text, HasSubstr("\nType=Application\n"));

    entry.setEnabled(false);
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(entry.path()));
    // Removing what is not there is no error.
    entry.setEnabled(false);
}

TEST_F(AutostartEntryTest, AnEntryTheUserHidIsOff) {
    entry.setEnabled(true);
    std::ofstream(entry.path(), std::ios::app) << "Hidden=true\n";
    EXPECT_FALSE(entry.isEnabled());
    // Enabling replaces the whole file, so the line appended above goes with the old text.
    entry.setEnabled(true);
    EXPECT_TRUE(entry.isEnabled());
}

TEST_F(AutostartEntryTest, ArgumentsWithReservedCharactersAreQuoted) {
    // Two rules add up in these expectations: quoting puts one backslash before a dollar or a
    // double quote, and the string form then doubles it, which gives two. A literal backslash
    // becomes two by quoting and four in the file. Percent signs are doubled one by one, so "%%"
    // becomes "%%%%".
    const struct {
        std::vector<std::string> command;
        std::string execLine;
    } cases[] = {
        {{"/opt/My Apps/orvell", "$HOME", "back\\slash", "say \"hi\""},
         R"("/opt/My Apps/orvell" "\\$HOME" "back\\\\slash" "say \\"hi\\"")"},
        // A lone "%" would be read as a field code: "%u" turns into a link or nothing.
        {{"/opt/100%u/orvell", "--hidden"}, R"("/opt/100%%u/orvell" --hidden)"},
        {{"/opt/a%%b/orvell"}, R"("/opt/a%%%%b/orvell")"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.execLine);
        EXPECT_EQ(AutostartEntry("a.desktop", "A", step.command).execLine(), step.execLine);
    }
}

TEST_F(AutostartEntryTest, RefusesFileNamesOutsideTheFolder) {
    // The constructor itself throws, before any file is touched.
    EXPECT_THROW(AutostartEntry("../evil.desktop", "A", {"/bin/a"}), std::invalid_argument);
    EXPECT_THROW(AutostartEntry("a.sh", "A", {"/bin/a"}), std::invalid_argument);
}

} // namespace
} // namespace platform
