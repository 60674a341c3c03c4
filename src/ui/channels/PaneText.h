#pragma once

#include "platform/l10n/Localized.h"

#include <QString>

#include <string_view>

namespace orvell {

// A localised text of the Channels window as a QString.
template <typename... Arguments>
QString paneText(std::string_view key, std::string_view english, std::string_view comment,
                 const Arguments&... arguments) {
    return QString::fromStdString(platform::localized(key, english, comment, arguments...));
}

// Where the "Learn more…" links of the panes point.
inline constexpr std::string_view documentationOrigin = "https://orvell.app";

} // namespace orvell
