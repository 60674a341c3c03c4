#pragma once

#include "plintha/diagnosing/DiagnosticsSharing.h"

namespace plintha {

// The desktop side of the diagnostics report flow: the Desktop folder, Qt's save dialog, the file
// manager, mailto: URLs through the desktop's URL opener, and a message box.
DiagnosticsSharing qtDiagnosticsSharing();

} // namespace plintha
