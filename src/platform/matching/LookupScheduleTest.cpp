/*
 * Checks the schedule by audio time alone, without any audio: one test steps through twelve
 * seconds as a session would and compares the lookup times of both kinds, the other jumps ahead
 * and checks that a single take clears the backlog. The helper gets its schedule by value, so each
 * kind is run from a fresh count.
 */
#include "platform/matching/LookupSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

using Kind = LookupSchedule::Kind;

// The audio times at which a session fed in 0.1-second buffers looks up, taking every lookup due.
std::vector<double> lookupTimes(LookupSchedule schedule, Kind kind, double until) {
    std::vector<double> times;
    for (int buffer = 1; buffer * 0.1 <= until + 1e-9; ++buffer) {
        // Multiples of 0.1 are not exact in binary; the small addition keeps a buffer that ends on
        // a due time from falling just short of it and looking up one buffer late.
        const double seconds = buffer * 0.1 + 1e-9;
        if (!schedule.isDue(kind, seconds)) continue;
        times.push_back(buffer * 0.1);
        schedule.take(kind, seconds);
    }
    return times;
}

TEST(LookupScheduleTest, LandmarksEveryPeriodAndTheFingerprintHalfAPeriodLater) {
    const LookupSchedule schedule;
    const auto landmarks = lookupTimes(schedule, Kind::landmarks, 12);
    const auto fingerprint = lookupTimes(schedule, Kind::fingerprint, 12);

    const std::vector<double> expectedLandmarks = {2, 3.5, 5, 6.5, 8, 9.5, 11};
    const std::vector<double> expectedFingerprint = {2.8, 4.3, 5.8, 7.3, 8.8, 10.3, 11.8};
    // The sizes are asserted first because the loop indexes all four lists by the landmark count,
    // which is seven for both kinds.
    ASSERT_EQ(landmarks.size(), expectedLandmarks.size());
    ASSERT_EQ(fingerprint.size(), expectedFingerprint.size());
    for (std::size_t lookup = 0; lookup < landmarks.size(); ++lookup) {
        EXPECT_NEAR(landmarks[lookup], expectedLandmarks[lookup], 1e-6);
        // 2.75 s falls within the buffer that ends at 2.8 s.
        EXPECT_NEAR(fingerprint[lookup], expectedFingerprint[lookup], 1e-6);
    }
}

TEST(LookupScheduleTest, OneLookupServesEveryLookupThatFellDueMeanwhile) {
    LookupSchedule schedule(2, 1.5);
    EXPECT_FALSE(schedule.isDue(Kind::landmarks, 1.9));
    EXPECT_TRUE(schedule.isDue(Kind::landmarks, 5.2));
    schedule.take(Kind::landmarks, 5.2);
    EXPECT_FALSE(schedule.isDue(Kind::landmarks, 6.4)) << "2, 3.5 and 5 taken at once";
    // Exactly on the due time counts as due: 2 + 3 * 1.5 = 6.5.
    EXPECT_TRUE(schedule.isDue(Kind::landmarks, 6.5));
    EXPECT_TRUE(schedule.isDue(Kind::fingerprint, 2.75)) << "each kind keeps its own count";
}

} // namespace
} // namespace platform
