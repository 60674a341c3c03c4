/*
 * Skips the row when the setting is blank; a missing setting reads as empty and is skipped too.
 */
#include "core/channels/framework/ChannelDiagnosticsChapter.h"

#include "plintha/strings/StringExtensions.h"

namespace orvell {

void ChannelDiagnosticsChapter::addMaskedSetting(const std::string& key, std::string_view setting) {
    const auto value = stringSetting(setting);
    if (!plintha::isBlank(value)) addMaskedRow(key, value);
}

} // namespace orvell
