/*
 * Rewrites one stored setting from JSON bytes to plain text under the same key. Only an entry held
 * as data is touched: its bytes go through a decoder, and the result decides between overwriting
 * the entry and removing it. Both outcomes end the data form, so a later run stops early.
 */
#include "core/lifecycle/migrations/UserDefaultsFormatMigration.h"

#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvell {

namespace {

constexpr std::string_view logCategory = "UserDefaultsFormatMigration";
constexpr std::string_view visibilityKey = "activityPubVisibility";

std::optional<std::string> decodeVisibility(const platform::DefaultsData& data) {
    // With exceptions turned off, malformed bytes give a discarded value, which is_string()
    // rejects just as it does a number or an array.
    const auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_string()) return std::nullopt;
    auto text = json.get<std::string>();
    if (!fromRawValue<ActivityPubPostVisibility>(text)) return std::nullopt;
    return text;
}

} // namespace

void UserDefaultsFormatMigration::migrateActivityPubVisibility() {
    const auto defaults = platform::dependency<platform::UserDefaultsKey>();
    const auto data = defaults->dataValue(visibilityKey);
    // Absent settings and ones already stored as text both leave here, without a log line.
    if (!data) return;

    if (const auto visibility = decodeVisibility(*data)) {
        defaults->set(visibilityKey, *visibility);
        plintha::log(logCategory, "Migrated activityPubVisibility from Data to String: " + *visibility);
    } else {
        plintha::logWarning(logCategory,
                            "Could not decode legacy activityPubVisibility, removing stale value");
        defaults->remove(visibilityKey);
    }
}

} // namespace orvell
