/*
 * Renders the History window and its import sheet as images over made-up data. Each catalog entry
 * calls withDemoHistory(), which fills a test database, replaces the dependencies, opens a real
 * window and waits until its state has loaded. The entry's own function then grabs the picture
 * while the window, database and cover folder still exist. The waits rest on details of the demo
 * data, such as the number of channels and which listen has a cover, so the two must change
 * together.
 */
#include "ui/history/testing/HistoryScreenshots.h"

#include "core/channels/registry/ChannelRegistry.h"
#include "core/database/testing/HistoryTestDatabase.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/TrackDatabaseClient.h"
#include "platform/defaults/SharedValues.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/StoredDate.h"
#include "platform/matching/CatalogArtwork.h"
#include "ui/history/HistoryArtworkView.h"
#include "ui/history/HistoryListenDetail.h"
#include "ui/history/HistoryWindow.h"
#include "ui/history/ShazamImportSheet.h"
#include "ui/shared/ArtworkLoader.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orvell::testing {
namespace {

ChannelInstance demoInstance(std::string id, ChannelType type, std::string name) {
    ChannelInstance instance;
    instance.instanceID = ChannelInstanceID{std::move(id)};
    instance.channelType = type;
    instance.displayName = std::move(name);
    instance.isEnabled = true;
    return instance;
}

// withDemoHistory() waits for exactly three instances, so adding or removing one here means
// changing that count. The "lastfm" id is also the one the demo listens are published to.
ChannelInstanceList demoInstances() {
    return {demoInstance("lastfm", ChannelType::lastfm, "Last.fm"),
            demoInstance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz"),
            demoInstance("bluesky", ChannelType::bluesky, "Bluesky")};
}

// An album cover of the fixture's own: warm light rising behind a dark disc.
std::string demoCoverPNG() {
    QImage cover(600, 600, QImage::Format_RGB32);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow is centred 50 pixels below the disc, so it is brightest under it. The top corners
    // lie about 484 pixels from the centre, beyond the radius of 420, and take the last, darkest
    // colour.
    QRadialGradient glow(QPointF(300, 380), 420);
    glow.setColorAt(0, QColor(250, 170, 90));
    glow.setColorAt(0.45, QColor(190, 60, 90));
    glow.setColorAt(1, QColor(30, 20, 60));
    painter.fillRect(cover.rect(), glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 16, 30));
    painter.drawEllipse(QPointF(300, 330), 150, 150);
    painter.setBrush(QColor(255, 230, 200, 200));
    painter.drawEllipse(QPointF(300, 330), 14, 14);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    // The conversion keeps the byte count, so zero bytes inside the PNG data survive.
    return bytes.toStdString();
}

// A week of listening: a handful of albums played through, some liked, some from Shazam; the
// Mezzanine tracks have a cover from the user's own music in `artworkFolder`.
std::vector<platform::UUID> fillDemoHistory(HistoryTestDatabase& history,
                                            const std::filesystem::path& artworkFolder) {
    struct Demo {
        const char* title;
        const char* artist;
        const char* album;
    };
    // The listens below pick a track with a fixed modulo of 10, so that number must match the
    // length of this list. A null album leaves the field unset.
    constexpr std::array demos{
        Demo{"Teardrop", "Massive Attack", "Mezzanine"},
        Demo{"Windowlicker", "Aphex Twin", nullptr},
        Demo{"Hyperballad", "Björk", "Post"},
        Demo{"Roads", "Portishead", "Dummy"},
        Demo{"Glory Box", "Portishead", "Dummy"},
        Demo{"Unfinished Sympathy", "Massive Attack", "Blue Lines"},
        Demo{"Army of Me", "Björk", "Post"},
        Demo{"Angel", "Massive Attack", "Mezzanine"},
        Demo{"Everything in Its Right Place", "Radiohead", "Kid A"},
        Demo{"Idioteque", "Radiohead", "Kid A"},
    };
    // Stored once, before the tracks, because both Mezzanine tracks refer to the same stored
    // cover.
    const auto cover = platform::CatalogArtwork::store(artworkFolder, demoCoverPNG());
    std::vector<platform::UUID> tracks;
    for (const auto& demo : demos) {
        TrackFields fields{.title = demo.title, .artist = demo.artist};
        if (demo.album != nullptr) fields.album = demo.album;
        if (demo.album != nullptr && std::string_view(demo.album) == "Mezzanine") fields.artworkURL = cover;
        tracks.push_back(history.addTrack(fields));
    }
    // Times count back from the current minute, so the dates in the pictures move with the day
    // they are rendered.
    const auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
    std::vector<platform::UUID> listens;
    for (int index = 0; index < 140; ++index) {
        // Steps of 7 visit the ten tracks in a mixed order, and index / 9 shifts the pattern after
        // every nine listens. Index 0 gives track 0, index 1 gives 7, index 2 gives 4, and index 9
        // gives 64 % 10, again 4.
        const auto track = tracks[static_cast<std::size_t>((index * 7 + index / 9) % 10)];
        // Listens run from newest to oldest, 73 minutes apart: the first is 5 minutes old and the
        // last, index 139, is 10152 minutes old, about seven days. Indexes 4, 15, 26 and so on
        // count as Shazam imports.
        listens.push_back(history.addListen(
            track, platform::StoredDate::format(now - std::chrono::minutes(index * 73 + 5)),
            index % 11 == 4 ? ListenSource::shazamLibraryImport : ListenSource::localRecognition));
        if (index % 3 == 0) history.publish(listens.back(), "lastfm");
    }
    history.like(tracks[0]);
    history.like(tracks[3]);
    return listens;
}

// Renders `body`'s window over the demo history with the clients a running program has.
QImage withDemoHistory(const std::function<QImage(HistoryWindow&)>& body) {
    // Declaration order matters here: locals are destroyed in reverse, so the window goes before
    // the dependencies, the artwork loader, the cover folder and the database it draws from.
    HistoryTestDatabase history;
    const QTemporaryDir covers;
    const auto artworkFolder = std::filesystem::path(covers.path().toStdString()) / "artwork";
    const auto listens = fillDemoHistory(history, artworkFolder);
    ArtworkLoader artwork(artworkFolder);
    platform::DependencyScope dependencies{[&](platform::DependencyValues& values) {
        auto registry = ChannelRegistryKey::testValue();
        registry.allChannelInstances = [] { return demoInstances(); };
        registry.observeInstances = [] {
            // Each call gets its own flag, shared by copies of the lambda. The first read returns
            // the list and later reads return nullopt.
            auto sent = std::make_shared<bool>(false);
            return AsyncStream<ChannelInstanceList>(
                [sent](std::stop_token) -> std::optional<ChannelInstanceList> {
                    if (std::exchange(*sent, true)) return std::nullopt;
                    return demoInstances();
                },
                nullptr);
        };
        // The registry lists three channels by name but hands out no output to publish through.
        registry.enabledInstances = [] { return std::vector<OutputChannelPtr>{}; };
        values.set<ChannelRegistryKey>(registry);
        values.set<platform::ClockKey>(platform::ClockKey::liveValue());
        values.set<platform::UserDefaultsKey>(platform::UserDefaults::inMemory());
        values.set<platform::SharedValuesKey>(std::make_shared<platform::SharedValues>());
        values.set<TrackDatabaseClientKey>(TrackDatabaseClient::live(history.database()));
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(history.queue()));
    }};
    HistoryWindow window(&artwork);
    window.resize(1250, 800);
    window.show();
    // Loading goes on through the event loop, so the window is not filled right after show().
    // Selecting a row waits for the total and the first page.
    plintha::processEventsUntil(
        [&] { return window.state().totalCount > 0 && window.state().pageCache.pages.contains(0); });
    // Listen 1 belongs to track 7, "Angel", which has the stored cover. The wait below needs
    // artwork in the inspector, so a replacement must have a cover too.
    window.send(HistoryFeature::RowSelected{listens[1], HistoryFeature::SelectionSource::pointer});
    plintha::processEventsUntil([&] {
        return window.state().selectedTrackContext.has_value() && window.state().instances.size() == 3 &&
               !window.inspector()->artworkView()->artwork().isNull();
    });
    auto image = body(window);
    window.hide();
    return image;
}

} // namespace

void addHistoryScreenshots(plintha::ScreenshotCatalog& catalog) {
    catalog.add("history-window", [] {
        return withDemoHistory([](HistoryWindow& window) {
            // Lets pending layout and paint events run before the grab.
            QApplication::processEvents();
            return window.grab().toImage();
        });
    });
    catalog.add("history-import-sheet", [] {
        return withDemoHistory([](HistoryWindow& window) {
            window.send(HistoryFeature::ShazamImportRequested{});
            // The sheet does not exist until the request has been handled, so its pointer is
            // polled before use. Only the sheet is grabbed, not the window behind it.
            plintha::processEventsUntil([&] { return window.importSheet() != nullptr; });
            window.importSheet()->adjustSize();
            QApplication::processEvents();
            return window.importSheet()->grab().toImage();
        });
    });
}

} // namespace orvell::testing
