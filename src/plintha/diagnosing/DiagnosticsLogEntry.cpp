/*
 * Turns a message or an exception into a finished log entry, cutting the source path down to its
 * last component and setting the error flag.
 */
#include "plintha/diagnosing/DiagnosticsLogEntry.h"

#include "plintha/errortracking/ErrorTypeName.h"

namespace plintha {

namespace {

std::string formatLocation(std::string_view file, unsigned line) {
    const auto slash = file.rfind('/');
    const auto name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    return std::string(name) + ":L" + std::to_string(line);
}

constexpr std::string_view errorMarker = "🔴";

} // namespace

DiagnosticsLogEntry DiagnosticsLogEntry::message(platform::Date time, std::string_view message,
                                                 std::string_view file, unsigned line) {
    return {time, formatLocation(file, line), std::string(message), message.starts_with(errorMarker)};
}

DiagnosticsLogEntry DiagnosticsLogEntry::error(platform::Date time, const std::exception& error,
                                               std::optional<std::string_view> description,
                                               std::string_view file, unsigned line) {
    auto text = "ERROR: " + errorTypeName(error) + " | " + error.what();
    // An empty description still counts as given and leaves the text ending in " | "; only nullopt
    // leaves the separator out.
    if (description) {
        text += " | " + std::string(*description);
    }
    return {time, formatLocation(file, line), std::move(text), true};
}

} // namespace plintha
