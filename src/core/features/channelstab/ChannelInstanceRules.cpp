// The list rules and the older-settings mirror of ChannelsTabFeature.
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/features/channelstab/ChannelsTabFeature.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace orvell {

namespace {

// Decides how mirrorConfigToLegacySettings writes a value: a flag becomes a boolean, text goes
// through unchanged, and a visibility is written only when it parses.
enum class LegacyKind { flag, text, visibility };

struct LegacyKey {
    std::string_view key;
    LegacyKind kind;
};

// The configuration values whose older settings key is still read elsewhere.
const std::map<std::pair<ChannelType, std::string_view>, LegacyKey>& legacyKeys() {
    // Built on the first call and shared by later ones. Both the lookup keys and the older key
    // names are views of string literals, so they stay valid for the whole run. A new entry must
    // keep to literals or other storage that outlives the map.
    static const std::map<std::pair<ChannelType, std::string_view>, LegacyKey> keys{
        {{ChannelType::lastfm, "autoPublish"}, {"lastFMAutoScrobble", LegacyKind::flag}},
        {{ChannelType::listenbrainz, "autoPublish"}, {"listenBrainzAutoScrobble", LegacyKind::flag}},
        {{ChannelType::lbCompatible, "autoPublish"}, {"lbCompatible1AutoScrobble", LegacyKind::flag}},
        {{ChannelType::lbCompatible, "baseURL"}, {"lbCompatible1BaseURL", LegacyKind::text}},
        {{ChannelType::files, "exportJSONL"}, {"filesExportJSONL", LegacyKind::flag}},
        {{ChannelType::files, "exportCSV"}, {"filesExportCSV", LegacyKind::flag}},
        {{ChannelType::shortcuts, "autoPublish"}, {"shortcutsAutoSend", LegacyKind::flag}},
        {{ChannelType::shortcuts, "autoWorkflow"}, {"shortcutsAutoWorkflow", LegacyKind::text}},
        {{ChannelType::shortcuts, "manualWorkflow"}, {"shortcutsManualWorkflow", LegacyKind::text}},
        {{ChannelType::shortcuts, "onLikeWorkflow"}, {"shortcutsOnLikeWorkflow", LegacyKind::text}},
        {{ChannelType::shortcuts, "onUnlikeWorkflow"}, {"shortcutsOnUnlikeWorkflow", LegacyKind::text}},
        {{ChannelType::shortcuts, "onForgetWorkflow"}, {"shortcutsOnForgetWorkflow", LegacyKind::text}},
        {{ChannelType::activitypub, "autoPostEnabled"}, {"activityPubAutoPostEnabled", LegacyKind::flag}},
        {{ChannelType::activitypub, "autoTemplate"}, {"activityPubAutoTemplate", LegacyKind::text}},
        {{ChannelType::activitypub, "visibility"}, {"activityPubVisibility", LegacyKind::visibility}},
    };
    return keys;
}

} // namespace

std::vector<ChannelType>
ChannelsTabFeature::addableChannelTypes(const std::vector<ChannelInstance>& existing) {
    const auto catalog = platform::dependency<ChannelTypeCatalogKey>();
    std::vector<ChannelType> types;
    for (const auto type : allCases<ChannelType>()) {
        const bool exists =
            std::ranges::find(existing, type, &ChannelInstance::channelType) != existing.end();
        // A type with no instance is offered whatever the catalog says; the catalog decides only
        // for types that are already present.
        if (!exists || catalog.description(type).takesFurtherInstances) types.push_back(type);
    }
    return types;
}

std::string ChannelsTabFeature::defaultDisplayName(ChannelType type,
                                                   const std::vector<ChannelInstance>& existing) {
    // Holds the names trimmed and lowercased, so each candidate must be lowercased before it is
    // looked up. The name that is returned keeps its own letter case.
    std::set<std::string> taken;
    for (const auto& instance : existing)
        taken.insert(plintha::lowercased(plintha::trimmedBlanks(instance.displayName)));
    const std::string base(orvell::defaultDisplayName(type));
    if (!taken.contains(plintha::lowercased(base))) return base;
    // Ends because the set is finite. With "maloja" and "Maloja 3" taken, the base name fails and
    // "Maloja 2" is returned, so gaps in the numbering are filled first.
    for (int number = 2;; ++number) {
        auto candidate = base + " " + std::to_string(number);
        if (!taken.contains(plintha::lowercased(candidate))) return candidate;
    }
}

std::optional<ChannelInstanceID>
ChannelsTabFeature::instanceIDToSelect(const ChannelInstanceID& removed,
                                       const std::vector<ChannelInstance>& instances) {
    // The list must still contain the removed instance, because its neighbours are found from its
    // position. An ID that is not in the list gives no selection.
    const auto found = std::ranges::find(instances, removed, &ChannelInstance::instanceID);
    if (found == instances.end()) return std::nullopt;
    if (std::next(found) != instances.end()) return std::next(found)->instanceID;
    if (found != instances.begin()) return std::prev(found)->instanceID;
    return std::nullopt;
}

void ChannelsTabFeature::updateLegacyEnabledChannels(const ChannelInstanceID& instanceID, bool isEnabled) {
    const auto defaults = platform::dependency<platform::UserDefaultsKey>();
    // While the key has never been written, the change starts from these two entries, and the
    // write below stores them too. Enabling "maloja" first therefore stores appleMusic, files,
    // maloja.
    auto list = defaults->stringArrayValue("enabledChannels")
                    .value_or(std::vector<std::string>{"appleMusic", "files"});
    if (isEnabled) {
        if (std::ranges::find(list, instanceID.rawValue) == list.end()) list.push_back(instanceID.rawValue);
    } else {
        // Removes every copy, so a list that already held duplicates does not keep the channel
        // enabled.
        std::erase(list, instanceID.rawValue);
    }
    defaults->set("enabledChannels", list);
}

void ChannelsTabFeature::mirrorConfigToLegacySettings(ChannelType channelType, const std::string& key,
                                                      const std::string& value) {
    // Type and key must both match exactly, letter case included; a value without an entry is not
    // mirrored at all.
    const auto found = legacyKeys().find({channelType, key});
    if (found == legacyKeys().end()) return;
    const auto defaults = platform::dependency<platform::UserDefaultsKey>();
    const auto& legacy = found->second;
    switch (legacy.kind) {
    case LegacyKind::flag:
        // Only the exact text "true" stores true. Other texts, such as "yes", store false and so
        // overwrite an earlier true.
        defaults->set(legacy.key, value == "true");
        break;
    case LegacyKind::text:
        defaults->set(legacy.key, value);
        break;
    case LegacyKind::visibility:
        // A text that is no raw value of the enum is skipped, so the older key keeps its last
        // valid visibility.
        if (fromRawValue<ActivityPubPostVisibility>(value)) defaults->set(legacy.key, value);
        break;
    }
}

void ChannelsTabFeature::mirrorDisplayNameToLegacySettings(ChannelType channelType,
                                                           const std::string& displayName) {
    // The older settings have a name key for this one type only, so renames of other types stop
    // here.
    if (channelType != ChannelType::lbCompatible) return;
    platform::dependency<platform::UserDefaultsKey>()->set("lbCompatible1DisplayName", displayName);
}

} // namespace orvell
