#include "plintha/diagnosing/DiagnosticsLogEntry.h"

#include "plintha/diagnosing/HtmlFragment.h"
#include "plintha/errortracking/ErrorTypeName.h"

namespace plintha {

namespace {

std::string formatLocation(std::string_view file, unsigned line) {
    const auto slash = file.rfind('/');
    const auto name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    return std::string(name) + ":L" + std::to_string(line);
}

} // namespace

DiagnosticsLogEntry DiagnosticsLogEntry::message(platform::Date time, std::string_view message,
                                                 std::string_view file, unsigned line) {
    return {time, formatLocation(file, line), escapeHtml(message), false};
}

DiagnosticsLogEntry DiagnosticsLogEntry::error(platform::Date time, const std::exception& error,
                                               std::optional<std::string_view> description,
                                               std::string_view file, unsigned line) {
    auto text = "ERROR: " + errorTypeName(error) + " | " + error.what();
    if (description) {
        text += " | " + std::string(*description);
    }
    return {time, formatLocation(file, line), escapeHtml(text), true};
}

} // namespace plintha
