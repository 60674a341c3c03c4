/*
 * Converts between bytes and Base64 text with OpenSSL's block functions. Decoding first checks
 * length, padding and alphabet itself, because EVP_DecodeBlock is more lenient and ignores white
 * space around the text.
 */
#include "platform/foundation/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace platform {

namespace {

bool isBase64Letter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '+' || character == '/';
}

} // namespace

std::string base64Encoded(std::span<const std::uint8_t> bytes) {
    // One extra byte for the terminating zero that EVP_EncodeBlock writes. Four bytes need 4 * 2 +
    // 1 = 9, and the resize then keeps 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string base64Encoded(std::string_view bytes) {
    return base64Encoded(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    const auto letters = text.substr(0, text.size() - padding);
    // Also refuses an '=' before the counted padding: "Zm=v" leaves "Zm=" to check.
    if (!std::all_of(letters.begin(), letters.end(), isBase64Letter)) return std::nullopt;

    // "Zm9vYg==" gets room for 6 bytes and decodes to 6; taking off the padding of 2 leaves the 4
    // bytes of "foob".
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as decoded zero bytes.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

} // namespace platform
