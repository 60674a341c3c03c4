/*
 * Compares each name built from the bundle identifier with its suffix written out by hand, so a
 * changed suffix or two accessors mixed up fails.
 */
#include "core/events/AppEvents.h"

#include "plintha/appdetails/AppDetails.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

TEST(AppEventsTest, NamesAreTheBundleIdentifierAndTheirSuffix) {
    const auto& bundle = plintha::AppDetails::idString();
    // A new event needs its own row, as nothing lists the accessors. The OAuth callback names are
    // absent because they carry no bundle identifier.
    const std::vector<std::pair<std::string, std::string>> cases{
        {AppEvents::trackRecognized(), ".trackRecognized"},
        {AppEvents::trackPublished(), ".trackPublished"},
        {AppEvents::trackEnriched(), ".trackEnriched"},
        {AppEvents::trackSentimentChanged(), ".trackSentimentChanged"},
        {AppEvents::trackDeleted(), ".trackDeleted"},
        {AppEvents::channelPublicationStored(), ".channelPublicationStored"},
        {AppEvents::channelPublishFailed(), ".channelPublishFailed"},
        {AppEvents::channelConfigurationChanged(), ".channelConfigurationChanged"},
    };
    for (const auto& [name, suffix] : cases)
        EXPECT_EQ(name, bundle + suffix);
}

} // namespace
} // namespace orvell
