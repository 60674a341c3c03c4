#include "platform/autostart/DesktopExecArgument.h"

namespace platform {

// Reserved characters of the Exec key make an argument need double quotes, inside which '"',
// '`', '$' and '\' are escaped with a backslash; as the value is a string, each backslash is then
// written twice. A '%' starts a field code anywhere in the line, quoted or not, so a literal one is
// written twice.
std::string desktopExecArgument(const std::string& argument) {
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") != std::string::npos;
    if (!needsQuotes) return argument;
    std::string text = "\"";
    for (const char character : argument) {
        if (character == '"' || character == '`' || character == '$') {
            text += "\\\\";
        } else if (character == '\\') {
            text += "\\\\\\";
        } else if (character == '\n') {
            text += "\\n";
            continue;
        } else if (character == '%') {
            text += '%';
        }
        text += character;
    }
    return text + "\"";
}

std::string desktopExecLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += desktopExecArgument(argument);
    }
    return line;
}

} // namespace platform
