#pragma once

#include "ui/shared/testing/ScreenshotCatalog.h"

namespace orvell::testing {

// The Channels window over a demo set of one instance of every type: the placeholder, and the
// pane of each type, the Maloja instance failing to publish, ListenBrainz connected.
void addChannelsScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
