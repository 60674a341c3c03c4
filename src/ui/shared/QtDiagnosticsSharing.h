#pragma once

#include "plintha/diagnosing/DiagnosticsSharing.h"

#include <QDBusConnection>

#include <filesystem>
#include <string_view>

namespace plintha {

// The desktop side of the diagnostics report flow: the Desktop folder, Qt's save dialog, the file
// manager over D-Bus, xdg-email, mailto: URLs through the desktop's URL opener, and a message box.
DiagnosticsSharing qtDiagnosticsSharing();

// Asks the file manager on `bus` to select `file` (org.freedesktop.FileManager1.ShowItems); false
// when none answers.
bool showItemInFileManager(const std::filesystem::path& file,
                           const QDBusConnection& bus = QDBusConnection::sessionBus());

// Starts a new mail to `recipient` with `attachment` through xdg-email; false when it reports
// that it could not.
bool composeEmailWithXdgEmail(std::string_view recipient, std::string_view subject,
                              const std::filesystem::path& attachment);

} // namespace plintha
