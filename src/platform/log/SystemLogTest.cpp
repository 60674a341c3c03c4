/*
 * Covers the logger, the scoped capture and the journald sink. The capture tests check what is
 * recorded and restored, while the journald test only checks that writing returns.
 */
#include "platform/log/CapturingSystemLog.h"
#include "platform/log/JournaldSystemLog.h"
#include "platform/log/Logger.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SystemLogTest, LoggerWritesInfoAndErrorToTheSharedSinkAtWriteTime) {
    // Built before the capture on purpose: the lines are still captured, which shows that the sink
    // is looked up at each write.
    const Logger logger("co.example.App", "Recognition");
    ScopedCapturingSystemLog capture;

    logger.info("Started listening");
    // The percent signs must arrive unchanged, as the message is not a format.
    logger.error("Session failed: 100% of %s");

    const std::vector<SystemLogEntry> expected{
        {SystemLogLevel::info, "co.example.App", "Recognition", "Started listening"},
        {SystemLogLevel::error, "co.example.App", "Recognition", "Session failed: 100% of %s"},
    };
    EXPECT_EQ(capture.entries(), expected);
}

TEST(SystemLogTest, ScopedCaptureRestoresThePreviousSink) {
    const auto before = SystemLog::shared();
    {
        ScopedCapturingSystemLog capture;
        EXPECT_NE(SystemLog::shared(), before);
    }
    EXPECT_EQ(SystemLog::shared(), before);
}

TEST(SystemLogTest, SharedSinkIsJournaldUntilReplaced) {
    // Depends on earlier tests in the same process having put the original sink back.
    EXPECT_NE(dynamic_cast<JournaldSystemLog*>(SystemLog::shared().get()), nullptr);
}

TEST(SystemLogTest, JournaldSinkReturnsForEveryLevelAndAwkwardMessages) {
    JournaldSystemLog log;
    // The length of 12 counts the NUL (6 + 1 + 5); without it the string would end at "before".
    const std::string withNul("before\0after", 12);
    for (const auto level : {SystemLogLevel::debug, SystemLogLevel::info, SystemLogLevel::notice,
                             SystemLogLevel::error, SystemLogLevel::fault}) {
        log.write(level, "co.example.App", "Tests", "%s %n %%");
        log.write(level, "", "", "");
        log.write(level, "co.example.App", "Tests", "first line\nsecond line");
        log.write(level, "co.example.App", "Tests", withNul);
        log.write(level, "co.example.App", "Tests", std::string(100'000, 'x'));
    }
}

} // namespace
} // namespace platform
