#pragma once

#include <string_view>

namespace platform {

// Whether the bytes begin as a picture file does: PNG, JPEG, GIF, WebP or an HEIF/AVIF family
// image. Error pages, text and audio do not.
bool isImageData(std::string_view bytes);

} // namespace platform
