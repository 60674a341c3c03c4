/*
 * Escapes and unescapes URL text byte by byte, without regard to character encoding; formEncode()
 * builds on percentEncode(), so separators inside a name or value cannot be taken for real ones.
 */
#include "platform/http/HttpUrl.h"

namespace platform {

namespace {
bool isUnreserved(unsigned char c) {
    // Explicit ASCII ranges keep the result independent of the locale, which std::isalnum is not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string HttpUrl::percentDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '%' && index + 2 < text.size() && hexValue(text[index + 1]) >= 0 &&
            hexValue(text[index + 2]) >= 0) {
            result += static_cast<char>(hexValue(text[index + 1]) * 16 + hexValue(text[index + 2]));
            // Steps past both digits, so decoded text is not decoded again: "%2541" gives "%41".
            index += 2;
        } else {
            result += c;
        }
    }
    return result;
}

std::string HttpUrl::percentEncode(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    // unsigned char keeps the shifted value within 0 to 15; byte 0xC3 gives "%C3".
    for (const unsigned char c : text) {
        if (isUnreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 0x0F];
        }
    }
    return encoded;
}

std::string HttpUrl::formEncode(const Parameters& parameters) {
    std::string encoded;
    for (const auto& [name, value] : parameters) {
        // After the first pair `encoded` holds at least "=", so even empty names get their
        // separator.
        if (!encoded.empty()) encoded += '&';
        encoded += percentEncode(name);
        encoded += '=';
        encoded += percentEncode(value);
    }
    return encoded;
}

} // namespace platform
