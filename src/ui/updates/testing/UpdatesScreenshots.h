#pragma once

#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// The release-notes window, the update centre in its states and the updater's window.
void addUpdatesScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
