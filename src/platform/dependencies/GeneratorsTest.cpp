/*
 * Checks the identifier and date generators on their own and then as values of their dependency
 * keys. The generator tests call the factories directly, while the key tests go through
 * dependency<Key>() in the test context, in the live context and under a scope. These are plain
 * tests with no fixture, so a test that changes the context has to change it back itself.
 */
#include "platform/concurrency/SystemClock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono;

TEST(UUIDGeneratorTest, IncrementingCountsFromZeroInTheLastDigits) {
    const auto generator = UUIDGenerator::incrementing();
    EXPECT_EQ(generator.generate().toString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(generator.generate().toString(), "00000000-0000-0000-0000-000000000001");
    // Values 0 and 1 are already used; this loop takes 2 to 255. The next is 256, hex 100, which
    // shows the carry into the second-last byte.
    for (int index = 2; index < 256; ++index)
        generator.generate();
    EXPECT_EQ(generator.generate().toString(), "00000000-0000-0000-0000-000000000100");
}

TEST(UUIDGeneratorTest, CopiesShareTheCountAndNewGeneratorsStartAgain) {
    const auto generator = UUIDGenerator::incrementing();
    const auto copy = generator;
    generator.generate();
    // The original took 0, so the copy gets 1. A separately made generator begins at 0, which is
    // the nil identifier.
    EXPECT_EQ(copy.generate().toString(), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(UUIDGenerator::incrementing().generate(), UUID());
}

TEST(UUIDGeneratorTest, IncrementingNeverRepeatsAcrossThreads) {
    const auto generator = UUIDGenerator::incrementing();
    // Sized before the threads start, so the references to its elements stay valid, and each
    // thread writes to its own list without a lock.
    std::vector<std::vector<UUID>> generated(4);
    {
        // The end of this block joins the threads, so the lists are complete when they are read
        // below.
        std::vector<std::jthread> threads;
        for (auto& list : generated) {
            threads.emplace_back([&generator, &list] {
                for (int index = 0; index < 500; ++index)
                    list.push_back(generator.generate());
            });
        }
    }
    std::set<UUID> all;
    for (const auto& list : generated)
        all.insert(list.begin(), list.end());
    // 4 threads times 500 identifiers; a repeated one would collapse in the set and make it
    // smaller.
    EXPECT_EQ(all.size(), 2000u);
}

TEST(UUIDGeneratorTest, ConstantAndRandom) {
    const auto fixed = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUIDGenerator::constant(fixed).generate(), fixed);
    const auto random = UUIDGenerator::random();
    EXPECT_NE(random.generate(), random.generate());
}

TEST(DateGeneratorTest, ConstantAlwaysGivesItsDate) {
    const Date date = sys_days(2024y / 5 / 17) + 13h;
    const auto generator = DateGenerator::constant(date);
    EXPECT_EQ(generator.now(), date);
    EXPECT_EQ(generator.now(), date);
}

TEST(DateGeneratorTest, LiveFollowsTheSystemClock) {
    // Readings before and after enclose the generated date, so the check needs no tolerance.
    const auto before = system_clock::now();
    const auto now = DateGenerator::live().now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, system_clock::now());
}

TEST(BuiltInKeysTest, TestValuesOfGeneratorsReportUnimplemented) {
    // Starts as a date other than the placeholder, so the later comparison with Date{} proves that
    // the call returned it. The macro catches the expected failure, which would otherwise fail
    // this test. The identifier below is handled the same way.
    Date date = system_clock::now();
    EXPECT_NONFATAL_FAILURE(date = dependency<DateGeneratorKey>().now(), "Unimplemented: DateGenerator.now");
    EXPECT_EQ(date, Date{});
    UUID uuid = UUID::random();
    EXPECT_NONFATAL_FAILURE(uuid = dependency<UUIDGeneratorKey>().generate(),
                            "Unimplemented: UUIDGenerator.generate");
    EXPECT_EQ(uuid, UUID());
}

TEST(BuiltInKeysTest, LiveValuesAreTheRealOnes) {
    setDependencyContext(DependencyContext::live);
    const auto clock = dependency<ClockKey>();
    const auto uuids = dependency<UUIDGeneratorKey>();
    const auto dates = dependency<DateGeneratorKey>();
    // Only the lookups need the live context; the values already fetched stay live after it is
    // switched back.
    setDependencyContext(DependencyContext::test);

    EXPECT_TRUE(std::dynamic_pointer_cast<SystemClock>(clock));
    EXPECT_NE(uuids.generate(), uuids.generate());
    EXPECT_GT(dates.now(), sys_days(2020y / 1 / 1));
}

TEST(BuiltInKeysTest, ScopesReplaceGenerators) {
    DependencyScope scope([](DependencyValues& values) {
        values.set<UUIDGeneratorKey>(UUIDGenerator::incrementing());
        values.set<DateGeneratorKey>(DateGenerator::constant(Date{} + 1h));
    });
    EXPECT_EQ(dependency<UUIDGeneratorKey>().generate(), UUID());
    EXPECT_EQ(dependency<DateGeneratorKey>().now(), Date{} + 1h);
}

} // namespace
} // namespace platform
