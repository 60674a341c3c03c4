/*
 * Recognises picture formats by their leading bytes alone, without decoding the picture.
 */
#include "platform/foundation/ImageSignature.h"

#include <array>

namespace platform {

namespace {

// substr cuts at the end of the data, so input shorter than the prefix compares unequal.
bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// The brands of the ISO base media files that hold a still picture.
bool isHeifFamily(std::string_view bytes) {
    // Bytes 0 to 3 hold the box size and are ignored, 4 to 7 must read "ftyp", and 8 to 11 are the
    // major brand. The size check keeps both substr calls within the data.
    if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
    static constexpr std::array brands{"heic", "heix", "hevc", "mif1", "msf1", "avif", "avis"};
    const auto brand = bytes.substr(8, 4);
    for (const std::string_view known : brands) {
        if (brand == known) return true;
    }
    return false;
}

} // namespace

bool isImageData(std::string_view bytes) {
    using namespace std::string_view_literals;
    return startsWith(bytes, "\x89PNG\r\n\x1a\n"sv) || startsWith(bytes, "\xff\xd8\xff"sv) ||
           startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv) ||
           (startsWith(bytes, "RIFF"sv) && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP"sv) ||
           isHeifFamily(bytes);
}

} // namespace platform
