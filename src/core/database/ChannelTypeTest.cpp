#include "core/database/ChannelType.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace orvell {
namespace {

struct TypeCase {
    ChannelType type;
    std::string_view defaultDisplayName;
    std::set<ChannelCapability> capabilities;
};

TEST(ChannelTypeTest, DefaultDisplayNamesAndCapabilities) {
    using enum ChannelCapability;
    const TypeCase cases[] = {
        {ChannelType::lastfm, "Last.fm", {publishing, enrichment, nowPlaying}},
        {ChannelType::listenbrainz, "ListenBrainz", {publishing, enrichment, nowPlaying}},
        {ChannelType::lbCompatible, "ListenBrainz-compatible", {publishing, nowPlaying}},
        {ChannelType::appleMusic, "Apple Music", {}},
        {ChannelType::deezer, "Deezer", {enrichment}},
        {ChannelType::files, "Local Files", {publishing}},
        {ChannelType::shortcuts, "Shortcuts", {publishing}},
        {ChannelType::activitypub, "Mastodon / ActivityPub", {publishing}},
        {ChannelType::rocksky, "Rocksky", {publishing, enrichment, nowPlaying}},
        {ChannelType::customRocksky, "Custom Rocksky instance", {publishing, nowPlaying}},
        {ChannelType::bluesky, "Bluesky", {publishing}},
        {ChannelType::maloja, "Maloja", {publishing}},
        {ChannelType::spotify, "Spotify", {enrichment}},
    };
    ASSERT_EQ(std::size(cases), allCases<ChannelType>().size());
    for (const auto& testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.type));
        EXPECT_EQ(defaultDisplayName(testCase.type), testCase.defaultDisplayName);
        EXPECT_EQ(capabilities(testCase.type), testCase.capabilities);
    }
}

} // namespace
} // namespace orvell
