/*
 * Gives the clipboard dependency defaults that change no clipboard; a call to either is reported
 * under the name "Pasteboard.setString".
 */
#include "plintha/desktop/Pasteboard.h"

#include "platform/dependencies/Unimplemented.h"
#include "platform/dependencies/Unwired.h"

namespace plintha {

Pasteboard PasteboardKey::liveValue() {
    return platform::unwired<void(const std::string&)>("Pasteboard.setString");
}

Pasteboard PasteboardKey::testValue() {
    return [](const std::string&) { platform::reportUnimplemented("Pasteboard.setString"); };
}

} // namespace plintha
