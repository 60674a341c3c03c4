/*
 * Supplies the function that puts text on the clipboard: the live one goes through Qt's
 * application clipboard, the test one only reports that it was called.
 */
#include "plintha/views/Pasteboard.h"

#include "platform/dependencies/Unimplemented.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace plintha {

Pasteboard PasteboardKey::liveValue() {
    return [](const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    };
}

Pasteboard PasteboardKey::testValue() {
    return [](const std::string&) { platform::reportUnimplemented("Pasteboard.setString"); };
}

} // namespace plintha
