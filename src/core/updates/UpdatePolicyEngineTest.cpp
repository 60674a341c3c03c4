/*
 * Exercises the selection of a release through small feeds built in memory. A helper fills in only
 * the fields that matter to the choice, and a table pairs each feed with the identifier expected
 * to win. A separate test covers the flags that must not influence the result. The time of the
 * check is a fixed constant, so results can be compared as whole values.
 */
#include "core/updates/UpdatePolicyEngine.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

using namespace std::chrono;

const platform::Date checkedAt = sys_days(2026y / March / 1) + 12h;

// The defaults describe an eligible candidate: compatible, undated and on no channel. One version
// string serves as both the machine and the display version.
UpdateRelease release(std::string id, std::string version, std::optional<std::string> channel = std::nullopt,
                      std::optional<platform::Date> date = std::nullopt, bool compatible = true) {
    return UpdateRelease{.id = {std::move(id)},
                         .version = version,
                         .displayVersion = version,
                         .publicationDate = date,
                         .channel = std::move(channel),
                         .isCompatible = compatible};
}

struct FeedCase {
    const char* name;
    std::vector<UpdateRelease> releases;
    std::string currentVersion;
    std::set<std::string> allowedChannels;
    // The offered release's id; empty for up to date.
    std::string offered;
};

TEST(UpdatePolicyEngineTest, OffersTheBestNewerEligibleRelease) {
    const auto day = sys_days(2026y / January / 1);
    // Versions compare by numeric parts, so 1.10 beats 1.9 although it sorts lower as text. The
    // tie cases list the expected winner second where order could hide a mistake: with equal
    // dates, "b" comes first and "a" must still replace it.
    const std::vector<FeedCase> cases = {
        {"empty feed", {}, "1.0", {}, ""},
        {"all incompatible", {release("a", "2.0", std::nullopt, std::nullopt, false)}, "1.0", {}, ""},
        {"channel not allowed", {release("a", "2.0", "beta")}, "1.0", {}, ""},
        {"channel allowed", {release("a", "2.0", "beta")}, "1.0", {"beta"}, "a"},
        {"channel differs in case", {release("a", "2.0", "beta")}, "1.0", {"Beta"}, ""},
        {"default channel always eligible", {release("a", "2.0")}, "1.0", {"beta"}, "a"},
        {"same or older only", {release("a", "1.0"), release("b", "0.9")}, "1.0", {}, ""},
        {"numeric versions", {release("a", "1.10")}, "1.9", {}, "a"},
        {"1.2 is the same, 1.2.0 newer", {release("a", "1.2"), release("b", "1.2.0")}, "1.2", {}, "b"},
        {"case only is the same", {release("a", "2.0B")}, "2.0b", {}, ""},
        {"newest by version in any order",
         {release("a", "2.9"), release("b", "2.10"), release("c", "2.1")},
         "1.0",
         {},
         "b"},
        {"dated beats undated",
         {release("a", "2.0"), release("b", "2.0", std::nullopt, day)},
         "1.0",
         {},
         "b"},
        {"later date wins",
         {release("a", "2.0", std::nullopt, day), release("b", "2.0", std::nullopt, day + 24h)},
         "1.0",
         {},
         "b"},
        {"same date: smaller id",
         {release("b", "2.0", std::nullopt, day), release("a", "2.0", std::nullopt, day)},
         "1.0",
         {},
         "a"},
        {"all equal: feed order", {release("a", "2.0"), release("a", "2.0")}, "1.0", {}, "a"},
    };
    for (const auto& c : cases) {
        const auto result =
            UpdatePolicyEngine().select(c.releases, c.currentVersion, c.allowedChannels, checkedAt);
        // An up-to-date result is compared whole, which also proves that `checkedAt` is passed
        // through unchanged.
        if (c.offered.empty()) {
            EXPECT_EQ(result, UpdateAvailability::upToDate(checkedAt)) << c.name;
        } else {
            // ASSERT leaves the test on a null release, so the next line can dereference the
            // pointer; the remaining cases are then not run.
            ASSERT_NE(result.release(), nullptr) << c.name;
            EXPECT_EQ(result.release()->id.rawValue, c.offered) << c.name;
        }
    }
}

TEST(UpdatePolicyEngineTest, CriticalAndInformationOnlyMarksPlayNoPart) {
    auto critical = release("a", "2.0");
    critical.isCritical = true;
    auto information = release("b", "2.1");
    information.isInformationOnly = true;
    // Version 2.1 wins over 2.0 although 2.0 is critical and 2.1 is for information only.
    const auto result = UpdatePolicyEngine().select({critical, information}, "1.0", {}, checkedAt);
    EXPECT_EQ(result, UpdateAvailability::installable(information));
}

} // namespace
} // namespace orvell
