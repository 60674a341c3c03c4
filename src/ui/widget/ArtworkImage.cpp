#include "ui/widget/ArtworkImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace orvell {

namespace {

// Stored artwork is a few hundred kilobytes; anything far larger is not artwork.
constexpr std::size_t maximumBytes = 16 * 1024 * 1024;
// Pixels of the full image, checked against its header before anything is decoded; decoders
// that cannot scale while reading would otherwise allocate the whole image first.
constexpr long long maximumPixels = 6000LL * 6000LL;
// Megabytes a decoder may allocate for one image, whatever its header claims.
constexpr int allocationLimit = 160;

} // namespace

QImage decodeArtwork(const std::string& bytes, int maximumSide) {
    if (bytes.empty() || bytes.size() > maximumBytes) return {};
    auto data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimit);
    reader.setAutoTransform(true);
    const auto size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    if (static_cast<long long>(size.width()) * size.height() > maximumPixels) return {};
    if (size.width() > maximumSide || size.height() > maximumSide) {
        reader.setScaledSize(size.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio));
    }
    return reader.read();
}

} // namespace orvell
