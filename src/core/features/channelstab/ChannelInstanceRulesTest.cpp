/*
 * Checks the list rules and the older-settings mirror of ChannelsTabFeature through its static
 * functions, without a store or running effects. The list rules take hand-built instances and need
 * no settings. The mirror tests run in a fixture that puts in-memory defaults in place of the
 * registered ones, then read back the keys that the functions wrote. Within one mirror test the
 * calls build on each other, so their order matters.
 */
#include "core/features/channelstab/ChannelsTabFeature.h"

#include "platform/defaults/UserDefaultsKey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using Feature = ChannelsTabFeature;
using ::testing::ElementsAre;

// An empty id falls back to the type's raw value, which is why the selection test can look up its
// rows as "maloja" or "files". Two instances of one type need explicit ids to differ.
ChannelInstance instance(ChannelType type, const std::string& name, const std::string& id = "") {
    return {.instanceID = {id.empty() ? std::string(rawValue(type)) : id},
            .channelType = type,
            .displayName = name};
}

TEST(ChannelInstanceRulesTest, AddableTypesLeaveOutPresentSingleInstanceTypes) {
    const auto all = allCases<ChannelType>();
    EXPECT_EQ(Feature::addableChannelTypes({}), std::vector<ChannelType>(all.begin(), all.end()));

    auto withLastFM = Feature::addableChannelTypes({instance(ChannelType::lastfm, "Last.fm")});
    // One present type leaves twelve, and the front one shows that the declaration order is kept.
    // A new channel type changes this count.
    EXPECT_EQ(withLastFM.size(), 12u);
    EXPECT_EQ(withLastFM.front(), ChannelType::listenbrainz);

    std::vector<ChannelInstance> everyType;
    for (const auto type : all)
        everyType.push_back(instance(type, std::string(defaultDisplayName(type))));
    // With every type present, only those that the catalog allows further instances of remain.
    EXPECT_THAT(Feature::addableChannelTypes(everyType),
                ElementsAre(ChannelType::lbCompatible, ChannelType::customRocksky));
}

TEST(ChannelInstanceRulesTest, NewNamesTakeTheFirstFreeNumberAcrossAllTypes) {
    EXPECT_EQ(Feature::defaultDisplayName(ChannelType::maloja, {}), "Maloja");
    // The taken name belongs to another type and differs in letter case, yet it still pushes the
    // new name to number 2.
    EXPECT_EQ(Feature::defaultDisplayName(ChannelType::maloja, {instance(ChannelType::lastfm, "maloja")}),
              "Maloja 2");
    // The second name has blanks around it and other letter case, but after trimming and
    // lowercasing it still occupies number 2, so 3 is the first free one.
    EXPECT_EQ(Feature::defaultDisplayName(
                  ChannelType::lbCompatible,
                  {instance(ChannelType::lbCompatible, "listenbrainz-compatible", "lbCompatible:0001"),
                   instance(ChannelType::lbCompatible, " ListenBrainz-compatible 2 ", "lbCompatible:0002")}),
              "ListenBrainz-compatible 3");
}

TEST(ChannelInstanceRulesTest, AfterADeletionTheNextElseThePreviousIsSelected) {
    const std::vector list{instance(ChannelType::lastfm, "a"), instance(ChannelType::maloja, "b"),
                           instance(ChannelType::files, "c")};
    EXPECT_EQ(Feature::instanceIDToSelect({"maloja"}, list), ChannelInstanceID{"files"});
    // The last row has no next one, so the choice falls back to the row before it.
    EXPECT_EQ(Feature::instanceIDToSelect({"files"}, list), ChannelInstanceID{"maloja"});
    EXPECT_EQ(Feature::instanceIDToSelect({"lastfm"}, {list[0]}), std::nullopt);
    // An ID that is not in the list selects nothing rather than some nearby row.
    EXPECT_EQ(Feature::instanceIDToSelect({"spotify"}, list), std::nullopt);
}

class LegacyMirrorTest : public ::testing::Test {
protected:
    // Must stay declared before the scope: members are initialized in order, and the scope's
    // callback reads this pointer.
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
    platform::DependencyScope dependencies{
        [this](platform::DependencyValues& values) { values.set<platform::UserDefaultsKey>(defaults); }};
};

TEST_F(LegacyMirrorTest, EnabledListAppendsOnceAndRemovesEveryCopy) {
    // Nothing is stored yet, so this call also writes the two fallback entries; the second call
    // must not append "maloja" again.
    Feature::updateLegacyEnabledChannels({"maloja"}, true);
    Feature::updateLegacyEnabledChannels({"maloja"}, true);
    EXPECT_EQ(defaults->stringArrayValue("enabledChannels"),
              (std::vector<std::string>{"appleMusic", "files", "maloja"}));
    defaults->set("enabledChannels", std::vector<std::string>{"files", "maloja", "lastfm", "maloja"});
    Feature::updateLegacyEnabledChannels({"maloja"}, false);
    EXPECT_EQ(defaults->stringArrayValue("enabledChannels"), (std::vector<std::string>{"files", "lastfm"}));
}

TEST_F(LegacyMirrorTest, ConfigurationValuesReachTheirOlderKeys) {
    // "yes" is not "true", so the flag is written as false rather than left unset.
    Feature::mirrorConfigToLegacySettings(ChannelType::lastfm, "autoPublish", "yes");
    EXPECT_EQ(defaults->boolValue("lastFMAutoScrobble"), false);
    Feature::mirrorConfigToLegacySettings(ChannelType::files, "exportJSONL", "true");
    EXPECT_EQ(defaults->boolValue("filesExportJSONL"), true);
    Feature::mirrorConfigToLegacySettings(ChannelType::shortcuts, "onLikeWorkflow", " Like it ");
    EXPECT_EQ(defaults->stringValue("shortcutsOnLikeWorkflow"), " Like it ");

    Feature::mirrorConfigToLegacySettings(ChannelType::activitypub, "visibility", "unlisted");
    // "followers" is not a known visibility, so the "unlisted" written just before must survive.
    Feature::mirrorConfigToLegacySettings(ChannelType::activitypub, "visibility", "followers");
    EXPECT_EQ(defaults->stringValue("activityPubVisibility"), "unlisted");

    // Types and keys outside the table, and names of other types, leave everything alone.
    Feature::mirrorConfigToLegacySettings(ChannelType::maloja, "autoPublish", "false");
    // "autoPostEnabled" has an entry for activitypub only, which shows that the type is part of
    // the lookup.
    Feature::mirrorConfigToLegacySettings(ChannelType::bluesky, "autoPostEnabled", "true");
    Feature::mirrorConfigToLegacySettings(ChannelType::lastfm, "AutoPublish", "true");
    Feature::mirrorDisplayNameToLegacySettings(ChannelType::customRocksky, "Mine");
    // Still false from the first call, so the "AutoPublish" with a capital A did not match the
    // entry.
    EXPECT_EQ(defaults->boolValue("lastFMAutoScrobble"), false);
    EXPECT_FALSE(defaults->contains("lbCompatible1DisplayName"));
    Feature::mirrorDisplayNameToLegacySettings(ChannelType::lbCompatible, "Home");
    EXPECT_EQ(defaults->stringValue("lbCompatible1DisplayName"), "Home");
}

} // namespace
} // namespace orvell
