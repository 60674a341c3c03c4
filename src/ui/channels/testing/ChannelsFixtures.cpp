/*
 * Draws the Channels window into images for a screenshot catalog, with demo data and fake services
 * in place of real accounts. The catalog entries all end in `renderWindow`, which opens a
 * dependency scope, fills an in-memory keychain, builds and shows the window, runs pending work
 * and grabs the picture. The registry, keychain, defaults and shared values are built anew for
 * each render, so a selection or credential from one does not reach the next. What renders share
 * is the `Stage`, which has to exist first because it provides the main queue and the test
 * context.
 */
#include "ui/channels/testing/ChannelsFixtures.h"

#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/lastfm/LastFMAPIAccountClient.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/shortcuts/ShortcutsTool.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/SharedValues.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainKey.h"
#include "ui/channels/ChannelsWindow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvell::testing {

namespace {

using namespace std::chrono_literals;

std::vector<ChannelInstance> demoInstances() {
    std::vector<ChannelInstance> instances;
    int order = 0;
    for (const auto type : allCases<ChannelType>()) {
        // These two types get a suffixed ID, while the others use their bare raw value.
        // `renderWindow` stores credentials under literal IDs such as "listenbrainz", so they
        // reach an instance only while the two spellings agree.
        const bool furtherInstances = type == ChannelType::lbCompatible || type == ChannelType::customRocksky;
        ChannelInstance instance{
            .instanceID = {std::string(rawValue(type)) + (furtherInstances ? ":0A7F" : "")},
            .channelType = type,
            .displayName = std::string(defaultDisplayName(type)),
            .isEnabled = type != ChannelType::deezer,
            .sortOrder = order++};
        if (type == ChannelType::lbCompatible) {
            instance.displayName = "Home server";
            instance.config["baseURL"] = "https://music.example.org/apis/listenbrainz";
        }
        if (type == ChannelType::customRocksky) instance.config["baseURL"] = "https://rocksky.example.org";
        if (type == ChannelType::maloja) instance.config["baseURL"] = "https://maloja.example.org";
        if (type == ChannelType::shortcuts) instance.config["autoWorkflow"] = "Log to Journal";
        // Replaces the whole map instead of adding a key, which loses nothing because no earlier
        // branch fills the config of this type.
        if (type == ChannelType::activitypub)
            instance.config = {{"autoPostEnabled", "true"}, {"visibility", "unlisted"}};
        if (type == ChannelType::bluesky) {
            instance.config = {{"autoPostEnabled", "true"},
                               {"autoTemplate", "Now playing: {{title}} by {{artist}} {{spotifyURL}}"}};
        }
        instances.push_back(std::move(instance));
    }
    return instances;
}

// The queue, the settings and the folders every render shares: the screenshot program has no test
// main that sets them.
struct Stage {
    // Null when a main queue was already set before the stage was built; `drain` then only
    // processes Qt's events.
    std::shared_ptr<platform::ManualMainQueue> queue;
    QTemporaryDir folder;
    std::filesystem::path tool;
    std::filesystem::path exports;

    Stage() {
        try {
            // Called only to see whether it throws: a logic error is taken to mean that no queue
            // is set yet. A queue that is already there is kept.
            platform::MainQueue::shared();
        } catch (const std::logic_error&) {
            queue = std::make_shared<platform::ManualMainQueue>();
            platform::MainQueue::setShared(queue);
        }
        platform::setDependencyContext(platform::DependencyContext::test);
        tool = std::filesystem::path(folder.path().toStdString()) / "shortcuts";
        // A small script plays the shortcuts tool and prints three names, one per line. The first
        // equals the `autoWorkflow` of the demo Shortcuts instance. The temporary stream closes at
        // the end of this statement, so the script is fully written before its permissions change.
        std::ofstream(tool) << "#!/bin/sh\nprintf 'Log to Journal\\nPost to Matrix\\nAdd to Notes\\n'\n";
        // A newly written file is not executable, so without this the script could not be started
        // as a program.
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        exports = QDir::homePath().toStdString() + "/Music/Orvell exports";
    }

    // Runs a fixed number of rounds because there is no condition to wait for: 50 rounds with a
    // pause of 2 ms take at least 100 ms. A result that arrives after the last round is missing
    // from the picture.
    void drain() const {
        for (int round = 0; round < 50; ++round) {
            if (queue) queue->drain();
            QApplication::processEvents();
            std::this_thread::sleep_for(2ms);
        }
    }
};

// Built on the first call and kept until the program ends, so the queue and context are set up
// once and the temporary folder with the script outlasts the renders.
Stage& stage() {
    static Stage instance;
    return instance;
}

// `clicked`: the text of a button to click before the window is drawn, so its action shows while it
// runs.
QImage renderWindow(std::optional<ChannelType> selected,
                    LastFMAPIAccountSource lastFMKey = LastFMAPIAccountSource::user,
                    const QString& clicked = {}) {
    auto& shared = stage();
    const auto instances = demoInstances();
    auto registry = ChannelRegistryKey::testValue();
    // Returns at once, so nothing waits for a registry to load.
    registry.waitUntilReady = [](std::stop_token) {};
    registry.allChannelInstances = [instances] { return instances; };
    auto keychain = std::make_shared<platform::InMemoryKeychain>();
    auto defaults = platform::UserDefaults::inMemory();
    auto values = std::make_shared<platform::SharedValues>();
    // Takes the error instead of letting a failure throw. A folder that already exists from an
    // earlier render is not an error.
    std::error_code ignored;
    std::filesystem::create_directories(shared.exports, ignored);
    defaults->set(ExportsFolderAccess::settingKey, ExportsFolderAccess::bookmark(shared.exports));
    // The selection is stored before the window is built. The ID is looked up by type, not
    // composed, because some IDs carry a suffix. With no type given, the key stays unset.
    if (selected) {
        for (const auto& instance : instances) {
            if (instance.channelType == *selected)
                values->set("selectedChannel", instance.instanceID.rawValue);
        }
    }
    const ChannelInstanceID maloja{"maloja"};
    // The scope is declared before the window, so it is destroyed after it, and the fakes stay in
    // place for the window's whole life.
    platform::DependencyScope scope([&](platform::DependencyValues& dependencies) {
        dependencies.set<ChannelRegistryKey>(registry);
        dependencies.set<platform::KeychainKey>(keychain);
        dependencies.set<platform::UserDefaultsKey>(defaults);
        dependencies.set<platform::SharedValuesKey>(values);
        auto lastFMAccount = LastFMAPIAccountClientKey::testValue();
        lastFMAccount.source = [lastFMKey] { return lastFMKey; };
        dependencies.set<LastFMAPIAccountClientKey>(std::move(lastFMAccount));
        dependencies.set<ShortcutsToolKey>({.path = [tool = shared.tool] { return tool; }});
        // Maloja is the one broken instance, and the same ID keys its error text, so the mark and
        // the message belong together.
        dependencies.set<ChannelHealthServiceClientKey>(
            {.brokenInstances = [maloja] { return std::set<ChannelInstanceID>{maloja}; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .lastErrors =
                 [maloja] {
                     return std::map<ChannelInstanceID, std::string>{
                         {maloja, "The server answered 502 Bad Gateway while the listen was sent."}};
                 }});
        dependencies.set<MusicRecognitionServiceClientKey>(
            {.status = [] { return MusicRecognitionStatus{.isListening = true}; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .start = [] {},
             .stop = [] {},
             .recognizeNow = [] {}});
    });
    // `ChannelKeychain` is given only an ID, so the store set under `KeychainKey` has to be in
    // place before these lines.
    ChannelKeychain(ChannelInstanceID{"listenbrainz"}).set("demo-token", "userToken");
    ChannelKeychain(ChannelInstanceID{"listenbrainz"}).set("alice", "username");
    ChannelKeychain(maloja).set("demo-key", "apiKey");
    ChannelKeychain(ChannelInstanceID{"rocksky"}).set("demo-token", "userToken");
    ChannelKeychain(ChannelInstanceID{"rocksky"}).set("alice", "username");
    const ChannelKeychain activityPub(ChannelInstanceID{"activitypub"});
    activityPub.set("demo-token", "accessToken");
    activityPub.set("https://mastodon.social", "serverURL");
    activityPub.set("alice", "username");
    const ChannelKeychain bluesky(ChannelInstanceID{"bluesky"});
    bluesky.set("demo-token", "accessToken");
    bluesky.set("alice.bsky.social", "handle");
    // Without an API key there is no session either, so this variant has neither.
    if (lastFMKey != LastFMAPIAccountSource::none) {
        const ChannelKeychain lastFM(ChannelInstanceID{"lastfm"});
        lastFM.set("demo-session", "sessionKey");
        lastFM.set("alice", "username");
    }
    ChannelsWindow window;
    window.show();
    shared.drain();
    // The text must match exactly and the button must be visible, which is why the window is shown
    // first. If no button matches, the picture is taken without a click.
    if (!clicked.isEmpty()) {
        // A click may rebuild other buttons, so the search ends with it.
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->text() != clicked || !button->isVisible()) continue;
            button->click();
            break;
        }
        shared.drain();
    }
    // The image holds its own pixels, so it stays valid when the window is destroyed on return.
    return window.grab().toImage();
}

} // namespace

void addChannelsScreenshots(plintha::ScreenshotCatalog& catalog) {
    catalog.add("channels-window-empty", [] { return renderWindow(std::nullopt); });
    for (const auto type : allCases<ChannelType>()) {
        // The type is captured by value because the callback can run after the loop variable is
        // gone.
        catalog.add("channels-window-" + std::string(rawValue(type)), [type] { return renderWindow(type); });
    }
    catalog.add("channels-window-lastfm-without-key",
                [] { return renderWindow(ChannelType::lastfm, LastFMAPIAccountSource::none); });
    catalog.add("channels-window-listenbrainz-testing", [] {
        return renderWindow(ChannelType::listenbrainz, LastFMAPIAccountSource::user, "Test Connection");
    });
    catalog.add("channels-window-activitypub-testing", [] {
        return renderWindow(ChannelType::activitypub, LastFMAPIAccountSource::user, "Test Connection");
    });
}

} // namespace orvell::testing
