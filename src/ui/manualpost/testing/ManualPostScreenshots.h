#pragma once

#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// Both manual post dialogs for a demo track, with a stored account.
void addManualPostScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
