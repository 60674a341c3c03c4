#pragma once

#include "plintha/desktop/Opening.h"
#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// The Settings window on each of its tabs (the Permissions tab with one permission never asked
// and one refused) and the Welcome window, over fixed settings and a website.
void addSettingsScreenshots(plintha::ScreenshotCatalog& catalog);

// A website, documentation site, forum and feedback address, so every link shows.
plintha::Opening::Addresses settingsFixtureAddresses();

} // namespace orvell::testing
