/*
 * Checks the fixed English name of every channel type against a table written out by hand, so that
 * a changed name has to be changed here too.
 */
#include "core/database/ChannelType.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orvell {
namespace {

struct TypeCase {
    ChannelType type;
    std::string_view defaultDisplayName;
};

// What each type can do is its description's; see ChannelTypeCatalogTest.
TEST(ChannelTypeTest, DefaultDisplayNames) {
    const TypeCase cases[] = {
        {ChannelType::lastfm, "Last.fm"},
        {ChannelType::listenbrainz, "ListenBrainz"},
        {ChannelType::lbCompatible, "ListenBrainz-compatible"},
        {ChannelType::appleMusic, "Apple Music"},
        {ChannelType::deezer, "Deezer"},
        {ChannelType::files, "Local Files"},
        {ChannelType::shortcuts, "Shortcuts"},
        {ChannelType::activitypub, "Mastodon / ActivityPub"},
        {ChannelType::rocksky, "Rocksky"},
        {ChannelType::customRocksky, "Custom Rocksky instance"},
        {ChannelType::bluesky, "Bluesky"},
        {ChannelType::maloja, "Maloja"},
        {ChannelType::spotify, "Spotify"},
    };
    // A type added to RawValues but not to this table fails here, before any name is compared.
    ASSERT_EQ(std::size(cases), allCases<ChannelType>().size());
    for (const auto& testCase : cases) {
        // Adds the type's raw value to a failure message, since the loop shares one expectation.
        SCOPED_TRACE(rawValue(testCase.type));
        EXPECT_EQ(defaultDisplayName(testCase.type), testCase.defaultDisplayName);
    }
}

} // namespace
} // namespace orvell
