#pragma once

#include <QString>

#include <string>

namespace orvell {

// Text for a menu item as it is: an ampersand in a title or a name stays an ampersand instead of
// marking a mnemonic.
inline QString menuText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace orvell
