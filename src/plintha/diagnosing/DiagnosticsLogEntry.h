#pragma once

#include "platform/foundation/Date.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace plintha {

// One line of the diagnostics log, in plain text; the diagnostics report escapes it for its HTML.
struct DiagnosticsLogEntry {
    platform::Date time;
    // The source file's last path component, ":L" and the line, e.g. "Thing.cpp:L12".
    std::string location;
    std::string text;
    bool isError = false;

    // A message that starts with the error marker "🔴" is an error line.
    static DiagnosticsLogEntry message(platform::Date time, std::string_view message, std::string_view file,
                                       unsigned line);

    // "ERROR: <type> | <what()>", then " | <description>" when a description is given.
    static DiagnosticsLogEntry error(platform::Date time, const std::exception& error,
                                     std::optional<std::string_view> description, std::string_view file,
                                     unsigned line);

    friend bool operator==(const DiagnosticsLogEntry&, const DiagnosticsLogEntry&) = default;
};

} // namespace plintha
