#pragma once

#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// The tray menu with its update section in each of its shapes, and the tray icon in its states
// with and without the warning emblem.
void addMenuBarScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
