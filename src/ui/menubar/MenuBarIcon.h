#pragma once

#include "core/features/menubar/MenuBarLabelModel.h"

#include <QColor>
#include <QIcon>

namespace orvell {

// The tray icon for a state, drawn in `ink`: full strength while listening, faded while not, with
// a blue dot while a recognition runs and an amber one while listening restarts.
QIcon menuBarIcon(MenuBarIconState state, const QColor& ink);

} // namespace orvell
