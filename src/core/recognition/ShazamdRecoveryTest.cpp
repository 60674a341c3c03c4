#include "core/recognition/ShazamdRecovery.h"

#include "platform/issuereporting/IssueReporting.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvell {
namespace {

class ShazamdRecoveryTest : public ::testing::Test {
protected:
    ShazamdRecoveryTest() { diagnostics.start(); }

    // A stand-in for a system program: prints `output`, notes its arguments and exits with
    // `status`.
    std::filesystem::path program(const std::string& name, const std::string& output, int status) {
        const auto path = folder.path() / name;
        std::ofstream script(path);
        script << "#!/bin/sh\n"
               << "printf '%s' '" << output << "'\n"
               << "echo \"$@\" > '" << (folder.path() / (name + ".arguments")).string() << "'\n"
               << "exit " << status << "\n";
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::string argumentsOf(const std::string& name) const {
        std::ifstream file(folder.path() / (name + ".arguments"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::vector<std::string> diagnosticsLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.entries())
            lines.push_back(entry.text);
        return lines;
    }

    platform::SystemLogEntry lastSystemLine() const { return diagnostics.systemLogEntries().back(); }

    plintha::ScopedDiagnosticsLog diagnostics;
    platform::TemporaryDirectory folder{"shazamd-recovery"};
};

TEST_F(ShazamdRecoveryTest, KillingTheRunningDaemonNamesItsFirstIdentifier) {
    const auto recovery = ShazamdRecovery::running(
        {.pgrep = program("pgrep", "4242\n17\n", 0), .killall = program("killall", "", 0)});

    EXPECT_TRUE(recovery.recover());

    EXPECT_EQ(argumentsOf("pgrep"), "-x shazamd\n");
    EXPECT_EQ(argumentsOf("killall"), "-9 shazamd\n");
    EXPECT_EQ(diagnosticsLines(),
              std::vector<std::string>{"Successfully killed shazamd PID 4242 (launchd will restart it)"});
    EXPECT_EQ(lastSystemLine().category, "ShazamdRecoveryKey");
    EXPECT_EQ(lastSystemLine().level, platform::SystemLogLevel::info);
}

TEST_F(ShazamdRecoveryTest, WithoutTheDaemonKillallFailsAndRecoveryReportsFalse) {
    const auto recovery =
        ShazamdRecovery::running({.pgrep = program("pgrep", "", 1), .killall = program("killall", "", 1)});

    EXPECT_FALSE(recovery.recover());

    EXPECT_EQ(diagnosticsLines(), std::vector<std::string>{"🟡 killall shazamd exited with status 1"});
    EXPECT_EQ(lastSystemLine().message, "killall shazamd exited with status 1");
    EXPECT_EQ(lastSystemLine().level, platform::SystemLogLevel::error);
}

TEST_F(ShazamdRecoveryTest, AKillallThatCannotBeStartedIsAnError) {
    const auto recovery = ShazamdRecovery::running(
        {.pgrep = program("pgrep", "4242", 0), .killall = folder.path() / "missing-killall"});

    EXPECT_FALSE(recovery.recover());

    EXPECT_EQ(diagnosticsLines(),
              std::vector<std::string>{"🔴 Failed to launch killall shazamd: No such file or directory"});
    EXPECT_EQ(lastSystemLine().message, "Failed to launch killall shazamd: No such file or directory");
    EXPECT_EQ(lastSystemLine().level, platform::SystemLogLevel::error);
}

TEST_F(ShazamdRecoveryTest, WithoutPgrepTheIdentifierIsUnknown) {
    const auto recovery = ShazamdRecovery::running(
        {.pgrep = folder.path() / "missing-pgrep", .killall = program("killall", "", 0)});

    EXPECT_TRUE(recovery.recover());

    EXPECT_EQ(diagnosticsLines(),
              std::vector<std::string>{"Successfully killed shazamd PID unknown (launchd will restart it)"});
}

struct PidCase {
    std::string output;
    std::optional<std::int32_t> expected;

    friend void PrintTo(const PidCase& given, std::ostream* out) {
        *out << ::testing::PrintToString(given.output);
    }
};

class FindShazamdPIDTest : public ShazamdRecoveryTest, public ::testing::WithParamInterface<PidCase> {};

TEST_P(FindShazamdPIDTest, ReadsTheFirstLineAsASignedThirtyTwoBitNumber) {
    EXPECT_EQ(findShazamdPID(program("pgrep", GetParam().output, 0)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FindShazamdPIDTest,
                         ::testing::Values(PidCase{"812\n", 812}, PidCase{"\n  77 \n\n", 77},
                                           PidCase{"5\n6\n7\n", 5}, PidCase{"+19\n", 19}, PidCase{"-3", -3},
                                           PidCase{"", std::nullopt}, PidCase{"12a\n", std::nullopt},
                                           PidCase{"2147483648", std::nullopt}, PidCase{"+-4", std::nullopt},
                                           PidCase{"1 2", std::nullopt}, PidCase{"\xff\xfe", std::nullopt}));

TEST(ShazamdRecoveryTestValueTest, ReportsTheCallAndAnswersFalse) {
    std::vector<std::string> issues;
    platform::setIssueReporter([&](std::string_view message) { issues.emplace_back(message); });

    const bool recovered = ShazamdRecoveryKey::testValue().recover();

    platform::setIssueReporter([](std::string_view message) { ADD_FAILURE() << message; });
    EXPECT_FALSE(recovered);
    EXPECT_EQ(issues, std::vector<std::string>{"Unimplemented: ShazamdRecovery.recover"});
}

} // namespace
} // namespace orvell
