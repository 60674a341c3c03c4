#pragma once

#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// The Settings window on each of its tabs (the Permissions tab with one permission never asked
// and one refused) and the Welcome window, over fixed settings and a website.
void addSettingsScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
