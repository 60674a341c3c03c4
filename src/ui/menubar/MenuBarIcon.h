#pragma once

#include "core/features/menubar/MenuBarLabelModel.h"

#include <QColor>
#include <QIcon>

namespace orvell {

// The tray icon for a state, drawn in `ink`: full strength while listening, faded while not, with
// a blue dot while a recognition runs and an amber one while listening restarts, and with a
// warning triangle in the upper corner while `showsWarning` (channels fail to publish).
QIcon menuBarIcon(MenuBarIconState state, const QColor& ink, bool showsWarning = false);

} // namespace orvell
