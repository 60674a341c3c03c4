#pragma once

#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// The History window over a demo history, with a listen in the inspector, and the import sheet.
void addHistoryScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
