#pragma once

#include "core/widget/ApplicationLink.h"

namespace orvell {

// The ways of an ApplicationLink on this desktop: the application's single-instance socket, the
// orvell program in this program's folder, xdg-mime and xdg-open, and a message box.
ApplicationLink::Ways desktopApplicationLinkWays();

} // namespace orvell
