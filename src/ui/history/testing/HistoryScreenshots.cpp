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
#include "ui/history/HistoryWindow.h"
#include "ui/history/ShazamImportSheet.h"

#include <QApplication>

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

ChannelInstanceList demoInstances() {
    return {demoInstance("lastfm", ChannelType::lastfm, "Last.fm"),
            demoInstance("listenbrainz", ChannelType::listenbrainz, "ListenBrainz"),
            demoInstance("bluesky", ChannelType::bluesky, "Bluesky")};
}

// A week of listening: a handful of albums played through, some liked, some from Shazam.
std::vector<platform::UUID> fillDemoHistory(HistoryTestDatabase& history) {
    struct Demo {
        const char* title;
        const char* artist;
        const char* album;
    };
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
    std::vector<platform::UUID> tracks;
    for (const auto& demo : demos) {
        TrackFields fields{.title = demo.title, .artist = demo.artist};
        if (demo.album != nullptr) fields.album = demo.album;
        tracks.push_back(history.addTrack(fields));
    }
    const auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
    std::vector<platform::UUID> listens;
    for (int index = 0; index < 140; ++index) {
        const auto track = tracks[static_cast<std::size_t>((index * 7 + index / 9) % 10)];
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
    HistoryTestDatabase history;
    const auto listens = fillDemoHistory(history);
    platform::DependencyScope dependencies{[&](platform::DependencyValues& values) {
        auto registry = ChannelRegistryKey::testValue();
        registry.allChannelInstances = [] { return demoInstances(); };
        registry.observeInstances = [] {
            auto sent = std::make_shared<bool>(false);
            return AsyncStream<ChannelInstanceList>(
                [sent](std::stop_token) -> std::optional<ChannelInstanceList> {
                    if (std::exchange(*sent, true)) return std::nullopt;
                    return demoInstances();
                },
                nullptr);
        };
        registry.enabledInstances = [] { return std::vector<OutputChannelPtr>{}; };
        values.set<ChannelRegistryKey>(registry);
        values.set<platform::ClockKey>(platform::ClockKey::liveValue());
        values.set<platform::UserDefaultsKey>(platform::UserDefaults::inMemory());
        values.set<platform::SharedValuesKey>(std::make_shared<platform::SharedValues>());
        values.set<TrackDatabaseClientKey>(TrackDatabaseClient::live(history.database()));
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(history.queue()));
    }};
    HistoryWindow window;
    window.resize(1250, 800);
    window.show();
    plintha::processEventsUntil(
        [&] { return window.state().totalCount > 0 && window.state().pageCache.pages.contains(0); });
    window.send(HistoryFeature::RowSelected{listens[1], HistoryFeature::SelectionSource::pointer});
    plintha::processEventsUntil([&] {
        return window.state().selectedTrackContext.has_value() && window.state().instances.size() == 3;
    });
    auto image = body(window);
    window.hide();
    return image;
}

} // namespace

void addHistoryScreenshots(plintha::ScreenshotCatalog& catalog) {
    catalog.add("history-window", [] {
        return withDemoHistory([](HistoryWindow& window) {
            QApplication::processEvents();
            return window.grab().toImage();
        });
    });
    catalog.add("history-import-sheet", [] {
        return withDemoHistory([](HistoryWindow& window) {
            window.send(HistoryFeature::ShazamImportRequested{});
            plintha::processEventsUntil([&] { return window.importSheet() != nullptr; });
            window.importSheet()->adjustSize();
            QApplication::processEvents();
            return window.importSheet()->grab().toImage();
        });
    });
}

} // namespace orvell::testing
