/*
 * Checks the options, labels and stored selection of both click-action pickers. The options come
 * from a made-up set of enabled types. The selection goes through an in-memory settings store
 * whose keys and raw values are compared as literal strings, so renaming one, which would cut
 * users off from choices already saved, fails here.
 */
#include "core/features/settings/ClickActionChoices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace orvell {
namespace {

using ::testing::ElementsAre;

// The set is moved into the returned closure, because the parameter itself is gone by the time the
// predicate is called.
auto enabled(std::set<ChannelType> types) {
    return [types = std::move(types)](ChannelType type) { return types.contains(type); };
}

TEST(ClickActionChoicesTest, OffersOpenableEnabledTypesInFixedOrder) {
    // The types are listed out of order and include bluesky, which is enabled but not openable:
    // the expected lists drop it and follow the fixed order.
    const auto isEnabled = enabled({ChannelType::deezer, ChannelType::appleMusic, ChannelType::bluesky,
                                    ChannelType::shortcuts, ChannelType::lastfm});
    EXPECT_THAT(clickActionChoices(ClickActionPicker::notification, isEnabled),
                ElementsAre(std::nullopt, ChannelType::appleMusic, ChannelType::lastfm, ChannelType::deezer,
                            ChannelType::shortcuts));
    // The widget cannot run a workflow.
    EXPECT_THAT(clickActionChoices(ClickActionPicker::widget, isEnabled),
                ElementsAre(std::nullopt, ChannelType::appleMusic, ChannelType::lastfm, ChannelType::deezer));
}

TEST(ClickActionChoicesTest, NothingEnabledOffersOnlyNothing) {
    EXPECT_THAT(clickActionChoices(ClickActionPicker::notification, enabled({})), ElementsAre(std::nullopt));
}

TEST(ClickActionChoicesTest, Labels) {
    EXPECT_EQ(clickActionLabel(ClickActionPicker::notification, std::nullopt), "Do nothing");
    EXPECT_EQ(clickActionLabel(ClickActionPicker::notification, ChannelType::spotify), "Open in Spotify");
    EXPECT_EQ(clickActionLabel(ClickActionPicker::widget, ChannelType::spotify), "Open track in Spotify");
    EXPECT_EQ(clickActionLabel(ClickActionPicker::notification, ChannelType::shortcuts),
              "Run Shortcuts workflow");
}

TEST(ClickActionChoicesTest, SelectionReadsAndWritesEachPickersOwnSetting) {
    const auto defaults = platform::UserDefaults::inMemory();
    selectClickAction(ClickActionPicker::notification, *defaults, ChannelType::spotify);
    EXPECT_EQ(defaults->stringValue("notificationClickAction"), "spotify");
    // Writing one picker's choice must leave the other's key absent; mixed-up settings would show
    // here.
    EXPECT_FALSE(defaults->contains("widgetClickAction"));
    EXPECT_EQ(clickActionSelection(ClickActionPicker::notification, *defaults), ChannelType::spotify);

    selectClickAction(ClickActionPicker::notification, *defaults, std::nullopt);
    EXPECT_FALSE(defaults->contains("notificationClickAction"));

    // No channel type has this raw value. Reading it gives nothing, yet the text stays stored, so
    // reading does not clean up the setting.
    defaults->set("widgetClickAction", "myspace");
    EXPECT_EQ(clickActionSelection(ClickActionPicker::widget, *defaults), std::nullopt);
    EXPECT_EQ(defaults->stringValue("widgetClickAction"), "myspace");
}

} // namespace
} // namespace orvell
