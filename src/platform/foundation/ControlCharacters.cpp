/*
 * Copies text byte by byte, so UTF-8 sequences outside the control ranges pass through unchanged.
 */
#include "platform/foundation/ControlCharacters.h"

namespace platform {

std::string withoutControlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= '\t' && byte <= '\r') {
            // One space per byte, so "\r\n" becomes two spaces.
            result += ' ';
        } else if (byte == 0xC2 && index + 1 < text.size() &&
                   static_cast<unsigned char>(text[index + 1]) <= 0x9F &&
                   static_cast<unsigned char>(text[index + 1]) >= 0x80) {
            // Skips the second byte as well: C2 85 vanishes whole, while C2 A0 is kept.
            ++index;
        } else if (byte >= 0x20 && byte != 0x7F) {
            result += text[index];
        }
    }
    return result;
}

} // namespace platform
