/*
 * Checks the parameterised readers of AppDetails against bundles, files and values made for the
 * purpose, and the kept values against the identity of the running program. The kept values are
 * shared by the tests that run in one process, so those tests rely on no other identity having
 * been installed and cannot reset what was read before them. File tests work in temporary
 * directories.
 */
#include "plintha/appdetails/AppDetails.h"

#include "platform/testing/TemporaryDirectory.h"
#include "plintha/appdetails/BundleInfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace plintha {
namespace {

using namespace std::chrono_literals;

// One bundle and the texts expected from it; `description` also supplies the test's name.
struct IdentityCase {
    const char* description;
    std::optional<std::string> identifier;
    BundleInfo::InfoDictionary info;
    const char* idString;
    const char* name;
    const char* version;
    const char* build;
    const char* versionWithBuild;
};

// GoogleTest finds this by argument-dependent lookup and prints the description in place of the
// raw struct.
void PrintTo(const IdentityCase& identity, std::ostream* stream) {
    *stream << identity.description;
}

class AppDetailsIdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(AppDetailsIdentityTest, ReadsTheBundleOrFallsBack) {
    const auto& c = GetParam();
    const BundleInfo bundle(c.identifier, c.info);

    EXPECT_EQ(AppDetails::idString(bundle), c.idString);
    EXPECT_EQ(AppDetails::name(bundle), c.name);
    EXPECT_EQ(AppDetails::version(bundle), c.version);
    EXPECT_EQ(AppDetails::build(bundle), c.build);
    EXPECT_EQ(AppDetails::versionWithBuild(bundle), c.versionWithBuild);
    EXPECT_EQ(AppDetails::details(bundle, 4242),
              std::string(c.idString) + " / " + c.versionWithBuild + " / PID: 4242");
}

// The three cases are a full bundle, an empty one and one whose entries are not text. In the last,
// 2.1 is a double and 57 an integer, so the result is "0.0.0 (0)" while the identifier, which is
// no dictionary entry, is still read.
INSTANTIATE_TEST_SUITE_P(
    Bundles, AppDetailsIdentityTest,
    testing::Values(
        IdentityCase{"complete",
                     "co.example.App",
                     {{"CFBundleName", std::string("App")},
                      {"CFBundleShortVersionString", std::string("2.1")},
                      {"CFBundleVersion", std::string("57")}},
                     "co.example.App",
                     "App",
                     "2.1",
                     "57",
                     "2.1 (57)"},
        IdentityCase{"no identifier", std::nullopt, {}, "notABundle", "unknown", "0.0.0", "0", "0.0.0 (0)"},
        IdentityCase{"values of another kind than text",
                     "co.example.App",
                     {{"CFBundleName", true},
                      {"CFBundleShortVersionString", 2.1},
                      {"CFBundleVersion", std::int64_t{57}}},
                     "co.example.App",
                     "unknown",
                     "0.0.0",
                     "0",
                     "0.0.0 (0)"}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in test names, so "no identifier" becomes
        // "noidentifier". The names must still differ from each other after that.
        std::string name = info.param.description;
        std::erase(name, ' ');
        return name;
    });

// Holds only while nothing in the test program calls installMain before these first reads.
TEST(AppDetailsTest, TheProgramsIdentityIsTheApplicationsUnlessAnotherIsInstalled) {
    EXPECT_EQ(AppDetails::idString(), "co.tavrin.Orvell");
    EXPECT_EQ(AppDetails::name(), "Orvell");
    EXPECT_EQ(AppDetails::version(), ORVELL_VERSION);
    EXPECT_EQ(AppDetails::build(), ORVELL_BUILD_NUMBER);
    EXPECT_EQ(AppDetails::versionWithBuild(), AppDetails::version() + " (" + AppDetails::build() + ")");
    EXPECT_EQ(AppDetails::details(),
              "co.tavrin.Orvell / " + AppDetails::versionWithBuild() + " / PID: " + std::to_string(getpid()));
}

// Uses the parameterised reader, so the program's kept version is not touched.
TEST(AppDetailsTest, TheWidgetProgramHasItsOwnIdentifier) {
    EXPECT_EQ(BundleInfo::widget().bundleIdentifier(), "co.tavrin.Orvell.widget");
    EXPECT_EQ(AppDetails::version(BundleInfo::widget()), AppDetails::version(BundleInfo::application()));
}

// Both values are read before the environment changes, which fixes them whichever test runs first.
TEST(AppDetailsTest, ValuesKeepTheirFirstReading) {
    const auto preview = AppDetails::isPreviewBuild();
    const auto buildDate = AppDetails::buildDate();
    // Sets the value that would give the opposite answer, so a second reading of the environment
    // would show up as a changed result.
    ASSERT_EQ(setenv("XCODE_RUNNING_FOR_PREVIEWS", preview ? "0" : "1", 1), 0);

    EXPECT_EQ(AppDetails::isPreviewBuild(), preview);
    EXPECT_EQ(AppDetails::buildDate(), buildDate);
    unsetenv("XCODE_RUNNING_FOR_PREVIEWS");
}

// Near misses such as "01" and "1 " show that the text is compared as it is, neither trimmed nor
// read as a number.
TEST(AppDetailsTest, PreviewBuildOnlyForTheExactValueOne) {
    EXPECT_TRUE(AppDetails::isPreviewBuild("1"));
    for (const char* value : {"true", "", " 1", "1 ", "01", "YES"}) {
        EXPECT_FALSE(AppDetails::isPreviewBuild(value)) << '"' << value << '"';
    }
    EXPECT_FALSE(AppDetails::isPreviewBuild(nullptr));
}

// The missing file comes first in the list, so the test also shows that a failed candidate is
// passed over and does not end the search.
TEST(AppDetailsTest, BuildDateIsTheFirstCandidateFileWithADate) {
    platform::TemporaryDirectory directory;
    const auto file = directory.path() / "orvell";
    // File times can come from a coarser clock than system_clock and lie slightly before it, hence
    // the margin of a second on both sides.
    const auto before = std::chrono::system_clock::now() - 1s;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // `after` is taken.
    std::ofstream(file) << "binary";
    const auto after = std::chrono::system_clock::now() + 1s;
    const platform::Date fallback{};

    const auto date = AppDetails::buildDate({directory.path() / "missing", file}, fallback);

    EXPECT_GT(date, before);
    EXPECT_LT(date, after);
}

// Covers both ways to the fallback: candidates that all fail, and an empty list for which the loop
// never runs.
TEST(AppDetailsTest, BuildDateFallsBackWhenNoCandidateCanBeRead) {
    platform::TemporaryDirectory directory;
    const platform::Date fallback{std::chrono::hours(1000)};

    EXPECT_EQ(
        AppDetails::buildDate({directory.path() / "missing", directory.path() / "also-missing"}, fallback),
        fallback);
    EXPECT_EQ(AppDetails::buildDate({}, fallback), fallback);
}

// The same path is probed twice, first while it is missing and then once it exists, so only the
// file's presence can change the answer.
TEST(AppDetailsTest, SandboxedUnlessTheProbeExistsAndIsWritable) {
    platform::TemporaryDirectory directory;
    const auto probe = directory.path() / "sandbox_test";

    EXPECT_TRUE(AppDetails::isSandboxed(probe));
    // Opening the stream is what creates the file.
    std::ofstream(probe) << "";
    EXPECT_FALSE(AppDetails::isSandboxed(probe));
}

} // namespace
} // namespace plintha
