/*
 * Builds the sample data for the widget's tests and screenshots: a painted cover encoded as PNG,
 * an entry around it, and a catalogue of named renders. The cover is computed from its side length
 * alone and the screenshots use a fixed time, so nothing here reads a file or the clock.
 */
#include "ui/widget/testing/WidgetFixtures.h"

#include "ui/widget/NowPlayingWindow.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <chrono>

namespace orvell::testing {

std::string coverArtworkPNG(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, QColor(232, 62, 74));
    sky.setColorAt(0.6, QColor(247, 160, 72));
    sky.setColorAt(1, QColor(60, 30, 90));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(side * 0.5, side * 0.62, side * 0.22);
    sun.setColorAt(0, QColor(255, 236, 160));
    sun.setColorAt(1, QColor(255, 200, 90));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    // For a side of 600 the disc is centred 372 from the top with radius 120, so it reaches down
    // to 492. The dark ground painted next starts at 432 and hides the lowest 60 pixels.
    painter.drawEllipse(QPointF(side * 0.5, side * 0.62), side * 0.2, side * 0.2);
    painter.fillRect(QRectF(0, side * 0.72, side, side * 0.28), QColor(40, 24, 70));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Staleness is taken as given, not worked out from the minutes. With a date of 18:00 and 135
// minutes the track was heard at 15:45.
NowPlayingEntry trackEntry(platform::Date date, int minutesAgo, bool isStale) {
    return NowPlayingEntry{.date = date,
                           .title = "Everything In Its Right Place",
                           .artist = "Radiohead",
                           .artworkData = coverArtworkPNG(),
                           .releaseYear = 2000,
                           .albumTitle = "Kid A",
                           .recognizedAt = date - std::chrono::minutes(minutesAgo),
                           .trackID = platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                           .isStale = isStale};
}

void addWidgetScreenshots(plintha::ScreenshotCatalog& catalog) {
    const platform::Date now{std::chrono::sys_days{std::chrono::year{2026} / 6 / 1} + std::chrono::hours(18)};
    auto withoutArtwork = trackEntry(now, 3, false);
    // Artwork that is absent, as opposed to bytes that do not decode.
    withoutArtwork.artworkData.reset();
    auto longTexts = trackEntry(now, 3, false);
    longTexts.title = "The Ballad of the Very Long Title That Goes On and On Past Every Line";
    longTexts.artist = "An Orchestra, Its Choir and Several Featured Soloists";
    longTexts.albumTitle = "Collected Works, Volume Seventeen (Deluxe Remastered Edition)";
    const struct {
        const char* name;
        NowPlayingEntry entry;
    } states[] = {{"fresh", trackEntry(now, 3, false)},
                  {"stale", trackEntry(now, 135, true)},
                  {"no-artwork", withoutArtwork},
                  {"long-texts", longTexts},
                  {"empty", NowPlayingEntry::empty()}};
    for (const auto& state : states) {
        for (const auto family : {WidgetFamily::small, WidgetFamily::medium}) {
            // The entry is copied into the lambda because the array is gone once this function
            // returns, while the catalogue may call the render later.
            catalog.add(
                std::string("widget-") + std::string(rawValue(family)) + "-" + state.name,
                [entry = state.entry, family] { return NowPlayingPainter(entry).render(family, 2.0); });
        }
    }
}

} // namespace orvell::testing
