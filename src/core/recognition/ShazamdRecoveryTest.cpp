/*
 * Calls the live and the test recovery and checks what each leaves behind: an entry in a captured
 * diagnostics log, or a message to a replaced issue reporter.
 */
#include "core/recognition/ShazamdRecovery.h"

#include "platform/issuereporting/IssueReporting.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

TEST(ShazamdRecoveryTest, RestartingTheCaptureIsLoggedAndLetsRecognitionCarryOn) {
    plintha::ScopedDiagnosticsLog diagnostics;
    diagnostics.start();

    EXPECT_TRUE(ShazamdRecoveryKey::liveValue().recover());

    // Asserted, not expected, because front() on an empty list below would be undefined.
    ASSERT_EQ(diagnostics.entries().size(), 1u);
    EXPECT_EQ(diagnostics.entries().front().text,
              "Restarting the audio capture to recover: the next attempt opens a new capture stream");
    EXPECT_FALSE(diagnostics.entries().front().isError);
}

TEST(ShazamdRecoveryTest, TheTestValueReportsTheCallAndAnswersFalse) {
    std::vector<std::string> issues;
    platform::setIssueReporter([&](std::string_view message) { issues.emplace_back(message); });

    const bool recovered = ShazamdRecoveryKey::testValue().recover();

    // The reporter above holds a reference to the local `issues`, so it must be replaced before
    // this test returns. From here on a reported issue fails the running test.
    platform::setIssueReporter([](std::string_view message) { ADD_FAILURE() << message; });
    EXPECT_FALSE(recovered);
    EXPECT_EQ(issues, std::vector<std::string>{"Unimplemented: ShazamdRecovery.recover"});
}

} // namespace
} // namespace orvell
