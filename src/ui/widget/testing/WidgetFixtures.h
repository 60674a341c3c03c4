#pragma once

#include "core/widget/NowPlayingEntry.h"
#include "ui/shared/testing/ScreenshotCatalog.h"

#include <string>

namespace orvell::testing {

// PNG bytes of a square cover: a warm gradient with a sun, so the artwork, its crop and its
// colours are easy to tell apart in a render.
std::string coverArtworkPNG(int side = 600);

// A track heard `minutesAgo` before `date`, with artwork, album and year.
NowPlayingEntry trackEntry(platform::Date date, int minutesAgo, bool isStale);

// The widget window in both sizes: fresh, stale, without artwork, and empty.
void addWidgetScreenshots(plintha::ScreenshotCatalog& catalog);

} // namespace orvell::testing
