/*
 * Checks the update value types: which availability counts as available, how equality treats
 * nearly equal values, and how identifiers and enum names travel through JSON. The JSON cases go
 * in both directions, and malformed input must raise an nlohmann exception rather than yield a
 * default value.
 */
#include "core/updates/UpdateModel.h"
#include "core/updates/TollvaneConfiguration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvell {
namespace {

using namespace std::chrono;

TEST(UpdateModelTest, OnlyAnInstallableReleaseIsAvailable) {
    const std::pair<UpdateAvailability, bool> cases[] = {
        {UpdateAvailability::checking(UpdateCheckOrigin::scheduled), false},
        {UpdateAvailability::checking(UpdateCheckOrigin::userInitiated), false},
        {UpdateAvailability::upToDate(platform::Date{}), false},
        {UpdateAvailability::failed(UpdateCheckFailure::invalidFeed), false},
        {UpdateAvailability::failed(UpdateCheckFailure::unavailable), false},
        {UpdateAvailability::disabled(), false},
        {UpdateAvailability::unknown(), false},
        {UpdateAvailability::installable(UpdateRelease{}), true},
    };
    for (const auto& [availability, available] : cases)
        EXPECT_EQ(availability.isAvailable(), available);
}

TEST(UpdateModelTest, ValuesCompareOverEveryMember) {
    // Both sides hold the same alternative and differ by one second, so the inequality must come
    // from the member.
    EXPECT_NE(UpdateAvailability::upToDate(platform::Date{} + 1s),
              UpdateAvailability::upToDate(platform::Date{}));
    UpdateRelease critical{.isCritical = true};
    EXPECT_NE(UpdateAvailability::installable(critical), UpdateAvailability::installable(UpdateRelease{}));
    // A format that is absent and one that is an empty string must stay distinguishable, even with
    // equal content.
    EXPECT_NE(UpdateRelease::ReleaseNotes(UpdateRelease::EmbeddedNotes{"x", std::nullopt}),
              UpdateRelease::ReleaseNotes(UpdateRelease::EmbeddedNotes{"x", ""}));
}

TEST(UpdateModelTest, AnIdentifierIsStoredAsItsBareString) {
    EXPECT_EQ(nlohmann::json(UpdateRelease::ID{"abc"}).dump(), "\"abc\"");
    EXPECT_EQ(nlohmann::json::parse("\"abc\"").get<UpdateRelease::ID>(), UpdateRelease::ID{"abc"});
    // Reading goes through `get<std::string>()`, which throws a type error for an object, so a
    // wrapped identifier is rejected.
    EXPECT_THROW(nlohmann::json::parse(R"({"rawValue":"abc"})").get<UpdateRelease::ID>(),
                 nlohmann::json::exception);
}

TEST(UpdateModelTest, RawValuesMatchTheCaseNamesExactly) {
    EXPECT_EQ(launchContext("restored"), LaunchContext::restored);
    // Matching is case-sensitive, and an unmatched name gives `nullopt` instead of a fallback
    // case.
    EXPECT_EQ(launchContext("Restored"), std::nullopt);
    EXPECT_EQ(launchContext(""), std::nullopt);
    EXPECT_EQ(nlohmann::json(ApplicationPresentationStyle::mostlyHeadless).dump(), "\"mostlyHeadless\"");
    EXPECT_EQ(nlohmann::json::parse("\"mostlyHeadless\"").get<ApplicationPresentationStyle>(),
              ApplicationPresentationStyle::mostlyHeadless);
    // Where the lookup above returns `nullopt`, the JSON conversion throws.
    EXPECT_THROW(nlohmann::json::parse("\"menubar\"").get<LaunchContext>(), nlohmann::json::exception);
}

} // namespace
} // namespace orvell
