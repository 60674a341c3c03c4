/*
 * Copies the text byte by byte and replaces only what could act as a control. Other bytes from
 * 0x80 up pass unchanged, so accented letters and symbols stay readable.
 */
#include "core/lifecycle/LogText.h"

#include <fmt/format.h>

namespace orvell {

std::string escapedForLog(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for values
        // below 0x20.
        const auto byte = static_cast<unsigned char>(text[index]);
        // Doubling the backslash keeps a typed "\n" apart from an escaped line break.
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            escaped += fmt::format("\\x{:02x}", byte);
        } else if (byte == 0xc2 && index + 1 < text.size() &&
                   static_cast<unsigned char>(text[index + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[index + 1]) <= 0x9f) {
            // The C1 controls (U+0080 to U+009F) in UTF-8; U+009B alone starts a terminal command.
            escaped += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[index + 1]));
            // The escape already stands for both bytes, so the second is skipped.
            ++index;
        } else {
            escaped += text[index];
        }
    }
    return escaped;
}

} // namespace orvell
