/*
 * Checks the catalog that standardChannelTypes builds, and the catalog class on its own. The first
 * two tests compare the standard catalog with allCases<ChannelType>, so a type added to the enum
 * without a catalog entry or a row here makes them fail. Two more give the constructor an empty
 * and a repeating list, and the last one fixes the order of the channel registrations.
 */
#include "core/channels/framework/ChannelTypeCatalog.h"

#include "core/channels/registry/StandardChannels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace orvell {
namespace {

using ::testing::IsEmpty;

struct CapabilityCase {
    ChannelType type;
    std::set<ChannelCapability> capabilities;
};

TEST(ChannelTypeCatalogTest, TheStandardTypesSayWhatTheyCanDo) {
    using enum ChannelCapability;
    const CapabilityCase cases[] = {
        {ChannelType::lastfm, {publishing, enrichment, nowPlaying}},
        {ChannelType::listenbrainz, {publishing, enrichment, nowPlaying}},
        {ChannelType::lbCompatible, {publishing, nowPlaying}},
        {ChannelType::appleMusic, {}},
        {ChannelType::deezer, {enrichment}},
        {ChannelType::files, {publishing}},
        {ChannelType::shortcuts, {publishing}},
        {ChannelType::activitypub, {publishing}},
        {ChannelType::rocksky, {publishing, enrichment, nowPlaying}},
        {ChannelType::customRocksky, {publishing, nowPlaying}},
        {ChannelType::bluesky, {publishing}},
        {ChannelType::maloja, {publishing}},
        {ChannelType::spotify, {enrichment}},
    };
    const auto catalog = standardChannelTypes();
    // The loop below sees only the rows of the table, so equal counts are what reveals a type
    // without a row.
    ASSERT_EQ(std::size(cases), allCases<ChannelType>().size());
    for (const auto& testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.type));
        EXPECT_EQ(catalog.description(testCase.type).capabilities, testCase.capabilities);
    }
}

TEST(ChannelTypeCatalogTest, EveryTypeIsRegisteredOnceWithItsChapterInTheReport) {
    const auto catalog = standardChannelTypes();
    std::set<ChannelType> registered;
    for (const auto& description : catalog.descriptions()) {
        // insert gives false in second for a type met before, so a duplicate fails here and the
        // count after the loop catches a type left out.
        EXPECT_TRUE(registered.insert(description.type).second) << rawValue(description.type);
        EXPECT_TRUE(description.diagnosticsTitle.starts_with("Channel: ")) << rawValue(description.type);
        EXPECT_TRUE(description.diagnostics) << rawValue(description.type);
    }
    EXPECT_EQ(registered.size(), allCases<ChannelType>().size());
}

TEST(ChannelTypeCatalogTest, ATypeTheCatalogDoesNotHoldClaimsNothing) {
    const ChannelTypeCatalog empty({});
    // A lookup that finds nothing still gives a description: the type asked for, with everything
    // else checked here empty or off.
    const auto& description = empty.description(ChannelType::lastfm);

    EXPECT_EQ(description.type, ChannelType::lastfm);
    EXPECT_THAT(description.capabilities, IsEmpty());
    EXPECT_FALSE(description.publishesImportedListens);
    EXPECT_FALSE(description.trackPage);
    EXPECT_FALSE(description.channel);
    EXPECT_THAT(empty.channelRegistrations(), IsEmpty());
    // legacySetups yields an entry even for a type that is not registered, so front has something
    // to refer to.
    EXPECT_EQ(empty.legacySetups({ChannelType::maloja}).front().type, ChannelType::maloja);
}

TEST(ChannelTypeCatalogTest, ATypeRegisteredTwiceIsRefused) {
    EXPECT_THROW(ChannelTypeCatalog({{.type = ChannelType::maloja}, {.type = ChannelType::maloja}}),
                 std::invalid_argument);
}

TEST(ChannelTypeCatalogTest, TheTypesWithAChannelAreBuiltInTheOrderOffered) {
    const auto registrations = standardChannelTypes().channelRegistrations();
    std::vector<ChannelType> types;
    for (const auto& registration : registrations)
        types.push_back(registration.type.channelType);
    using enum ChannelType;
    // This is the order of the list in standardChannelTypes, not that of the capability table
    // above.
    EXPECT_EQ(types, (std::vector{lastfm, listenbrainz, lbCompatible, appleMusic, spotify, deezer, files,
                                  shortcuts, activitypub, bluesky, maloja, rocksky, customRocksky}));
}

} // namespace
} // namespace orvell
