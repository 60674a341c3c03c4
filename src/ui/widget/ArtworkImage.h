#pragma once

#include <QImage>

#include <string>

namespace orvell {

// Decodes artwork bytes that come from outside the program. Images are read at most
// `maximumSide` pixels on their longer side; files larger than 16 MB and images whose header
// claims more than 36 million pixels are refused before decoding. Anything that does not decode
// gives a null image, which the views draw as the placeholder.
QImage decodeArtwork(const std::string& bytes, int maximumSide = 1024);

} // namespace orvell
