/*
 * Builds the application's long-lived services and offers them to the rest of the program as
 * dependency values. These come into force in two steps during construction: setFoundation()
 * supplies settings, database and desktop access to the services made after it, and setClients()
 * supplies functions that call back into those services. Many of these functions capture this, so
 * they must not be called once the object is gone; the destructor first ends the dialogs and
 * background work that could do so. Database damage reaches one handler from two sides, the
 * database queue and a check at start.
 */
#include "apps/orvell/AppServices.h"

#include "apps/orvell/CatalogArtworkFolder.h"
#include "core/channels/files/ExportsFolderAccessKey.h"
#include "core/channels/posting/ManualPostDialogClient.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/channels/scrobbling/EnrichmentTrigger.h"
#include "core/clients/LaunchAtLoginClient.h"
#include "core/clients/NotificationServiceClient.h"
#include "core/database/TrackDatabaseKey.h"
#include "core/features/channelpanes/PublishingPassClient.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/features/menubar/ChannelsWindowOpenerClient.h"
#include "core/features/menubar/EnrichmentServiceClient.h"
#include "core/features/menubar/GlobalShortcutClient.h"
#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "core/features/menubar/TollvaneControllerClient.h"
#include "core/lifecycle/AppScene.h"
#include "core/lifecycle/AppWindowVisibility.h"
#include "core/lifecycle/ListenRevealClient.h"
#include "core/lifecycle/ServiceHooks.h"
#include "core/lifecycle/SetAsideSettingsNotice.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "core/persistence/PublishNowClient.h"
#include "core/persistence/TrackActionClient.h"
#include "core/recognition/ListenRoutingClient.h"
#include "core/recognition/MusicKitBaselineEnrichmentClient.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "core/recognition/shazamlibrary/ShazamImportClient.h"
#include "core/recognition/shazamlibrary/ShazamLibraryReader.h"
#include "core/recognition/shazamlibrary/SongRecLibrary.h"
#include "core/widget/SharedSuite.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/BackgroundTasksKey.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryReporter.h"
#include "ui/channels/ChannelsWindow.h"
#include "ui/history/HistoryWindow.h"
#include "ui/settings/AboutTab.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shared/QtDesktop.h"
#include "ui/shell/AppShortcuts.h"
#include "ui/welcome/WelcomeWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace orvell {

namespace {

constexpr std::string_view category = "TrackDatabase";

} // namespace

// Members are initialized in the order the class declares them, whatever the order of this list.
// That order carries meaning: foundation_ needs settings_, database_ and exportsFolder_, the
// mirror service looks up the reader that foundation_ puts in force, and recognition_ comes after
// clients_ because it relies on the values set there.
AppServices::AppServices(SceneRegistry& scenes, DamageHandler onDatabaseDamage)
    : scenes_(scenes), settings_(platform::UserDefaults::suite(plintha::AppDetails::idString())),
      database_(TrackDatabase::openInAppGroupContainer()),
      exportsFolder_(std::make_shared<ExportsFolderAccess>(settings_)),
      autostart_(plintha::AppDetails::idString() + ".desktop", plintha::AppDetails::name(),
                 {QCoreApplication::applicationFilePath().toStdString(), std::string(hiddenLaunchArgument)}),
      foundation_([this](platform::DependencyValues& values) { setFoundation(values); }),
      widgetReload_(QDBusConnection::sessionBus()),
      shortcutsPortal_(QDBusConnection::sessionBus(),
                       [this](const QString& id) {
                           // recognition_ does not exist yet when this function is handed over.
                           // The shortcut is bound only in registerShortcuts(), which the
                           // constructor's body calls once the members are complete.
                           if (id == MenuBarFeature::recognizeNowShortcutName) recognition_->recognizeNow();
                       }),
      notificationCenter_(std::make_shared<platform::DBusNotificationCenter>(
          QDBusConnection::sessionBus(), QString::fromStdString(plintha::AppDetails::name()))),
      notifications_(std::make_unique<NotificationService>(
          notificationCenter_, std::make_shared<platform::CurlHttpClient>(),
          NotificationService::shortcutsWorkflows(), catalogArtworkFolder())),
      widgetUpdates_(std::make_unique<WidgetUpdateService>(
          sharedSuite(), std::make_shared<platform::CurlHttpClient>(),
          [this](const std::string& kind) { widgetReload_.reloadTimelines(kind); }, catalogArtworkFolder())),
      enrichment_(EnrichmentService::live()), baseline_(MusicKitBaselineEnrichmentService::live(
                                                  [enrichment = enrichment_](const platform::UUID& trackID) {
                                                      // Tracks that the baseline service passes on go into
                                                      // the enrichment queue. The lambda holds its own
                                                      // shared pointer, so enrichment_ lives at least as
                                                      // long as this function.
                                                      enrichment->enqueueForEnabledServices(trackID);
                                                  })),
      publishing_(std::make_shared<PublishingService>(
          database_->dbQueue(),
          PublishingService::UserInterface{
              .postNotification =
                  [this](const std::string& title, const std::string& body) {
                      notifications_->postNotification(title, body, std::nullopt, {});
                  },
              .showChannelsWindow = [this] { scenes_.open(AppScene::channels); },
          },
          std::make_shared<plintha::SentryReporter>())),
      importer_(std::make_unique<ShazamLibraryImporter>(
          database_->dbQueue(), platform::dependency<platform::UUIDGeneratorKey>(),
          [publishing = publishing_](ListenSource source) { return publishing->routedInstanceIDs(source); },
          std::make_shared<plintha::SentryReporter>())),
      mirror_(std::make_unique<ShazamLibraryMirrorService>(
          *importer_, platform::dependency<ShazamLibraryReaderKey>(), settings_)),
      shortcuts_(std::make_shared<ShortcutsWorkflowTriggerService>(
          [this](const std::string& title, const std::string& body) {
              notifications_->postNotification(title, body, std::nullopt, {});
          })),
      trackActions_(GlobalTrackActionService::live(ShortcutsTriggers::over(shortcuts_))),
      channelHealth_(std::make_unique<ChannelHealthService>(&database_->dbQueue())),
      windowArtwork_(catalogArtworkFolder()), updates_(std::make_unique<AppUpdates>(settings_)),
      clients_([this](platform::DependencyValues& values) { setClients(values); }),
      recognition_(std::make_unique<MusicRecognitionService>(std::make_shared<plintha::SentryReporter>())) {
    // Left to the constructor's body because the functions registered here and in
    // registerShortcuts() use members throughout the class.
    registerScenes();
    registerShortcuts();
    // Settings found damaged and reset as they were first read are told now that notifications
    // can be shown.
    const auto notifications = platform::dependency<NotificationServiceClientKey>();
    noticeSetAsideSettings(*settings_, notifications);
    // The shared suite is a store of its own, so it has to be checked separately from the
    // application's settings.
    noticeSetAsideSettings(*sharedSuite(), notifications);
    watchDatabaseDamage(std::move(onDatabaseDamage));
}

// Reports damage from two sources: errors the database queue meets in use, and one quick check run
// as a task. Both can find the same damage, so onDamage has to cope with more than one call.
void AppServices::watchDatabaseDamage(DamageHandler onDamage) {
    // Copied so that the two functions below hold the path itself and need neither this nor
    // database_.
    const std::filesystem::path file = database_->dbQueue().path();
    database_->dbQueue().setDamageHandler(
        [file, onDamage](const platform::DatabaseError& error) { onDamage(file, error.what()); });
    databaseCheck_ = platform::Task([file, onDamage](std::stop_token stop) {
        try {
            const auto problems = TrackDatabase::quickCheck(file, stop);
            // Once a stop is requested the result is dropped, so a check cut short by the shutdown
            // reports neither health nor damage.
            if (stop.stop_requested()) return;
            if (problems.empty()) {
                plintha::log(category, "The history database passed its quick check");
                return;
            }
            // The list is not empty at this point, so front() is valid. Only the first problem is
            // logged and passed on.
            plintha::logWarning(category, "The history database is damaged: " + problems.front());
            onDamage(file, problems.front());
        } catch (const std::exception& error) {
            // A check that could not be carried out says nothing about the data, so it is logged
            // and onDamage is not called.
            plintha::logWarning(category,
                                std::string("Could not check the history database: ") + error.what());
        }
    });
}

// The body runs while the members are still alive; they are destroyed only afterwards, in reverse
// order of declaration. Whatever may still call into the services therefore has to end here.
AppServices::~AppServices() {
    // The dialogs' work reaches the services through the clients below.
    postDialogs_.closeAll();
    activityPubLogin_->clear();
    // The same object is handed out under BackgroundTasksKey, so this also waits for tasks started
    // elsewhere, besides the URL scheme registration below.
    backgroundTasks_->cancelAndJoinAll();
}

void AppServices::didFinishLaunching(bool isHidden) {
    updates_->didFinishLaunching(isHidden);
    registerURLScheme();
}

// Makes this program the one that opens orvell: links. The desktop entry's template is read here
// from the program's resources, and the registration itself runs as a background task. A failure
// is only logged, as the application works without it.
void AppServices::registerURLScheme() {
    QFile entry(QStringLiteral(":/orvell.desktop.in"));
    if (!entry.open(QIODevice::ReadOnly)) return;
    const platform::URLSchemeRegistration registration("co.tavrin.Orvell.desktop", "orvell",
                                                       entry.readAll().toStdString());
    // The task captures copies of the registration and the program's path and not this, so it
    // touches no member of AppServices.
    backgroundTasks_->start(
        [registration, program = QCoreApplication::applicationFilePath().toStdString()](std::stop_token) {
            constexpr std::string_view urlScheme = "URLScheme";
            try {
                // The question is asked for the path of the running program, so a launch that
                // finds this path registered changes nothing.
                if (registration.isRegistered(program)) return;
                const auto result = registration.registerProgram(program);
                plintha::log(urlScheme, "Registered " + registration.path().string() + " for orvell: links");
                // The entry is registered at this point even if it did not become the default, so
                // this is a warning and not a failure.
                if (!result.madeDefault) {
                    plintha::logWarning(urlScheme,
                                        "xdg-mime could not make it the default handler of orvell: "
                                        "links; the desktop may pick it from its MimeType all the same");
                }
            } catch (const std::exception& error) {
                // Caught here so that the exception does not leave the background task.
                plintha::logWarning(urlScheme,
                                    std::string("Cannot register Orvell for orvell: links: ") + error.what());
            }
        });
}

// Sets the change callback before binding, so that a change reported as a result of the binding
// already finds the observers.
void AppServices::registerShortcuts() {
    shortcutsPortal_.setChanged([this] {
        // The list holds weak pointers, which expire when their observation is dropped. They are
        // cleared out here, on the next change, as there is no explicit way to unsubscribe.
        std::erase_if(shortcutObservers_, [](const auto& observer) { return observer.expired(); });
        // Goes through a copy, because a callback may start a new observation, and the push_back
        // this causes would invalidate the iterators of the original list.
        for (const auto& observer : std::vector(shortcutObservers_)) {
            // lock() keeps the callback alive during its own call, even if the call drops its
            // observation. An observer that an earlier callback dropped gives null and is skipped.
            if (const auto callback = observer.lock()) (*callback)();
        }
    });
    // The id has to be the constant that the constructor's shortcut callback compares with, or
    // pressing the shortcut would do nothing.
    shortcutsPortal_.bind({{QString(MenuBarFeature::recognizeNowShortcutName),
                            QString::fromStdString(platform::localized(
                                "menuBar.recognition.startNow", "Recognize Now",
                                "The global shortcut as the desktop lists it: one recognition now"))}});
}

// Starts from the live addresses and adds a file URL for the first README.md found in the resource
// folders. Without one, localDocumentation keeps its live value.
plintha::Opening::Addresses AppServices::openingAddresses() {
    auto addresses = plintha::OpeningAddressesKey::liveValue();
    // Without a documentation site the README that ships with the program is the documentation.
    for (const auto& folder : AppUpdates::resourceFolders()) {
        std::error_code error;
        // The overload with an error code returns false for a folder that cannot be examined, so
        // the search goes on to the next one instead of throwing.
        if (std::filesystem::is_regular_file(folder / "README.md", error)) {
            addresses.localDocumentation =
                QUrl::fromLocalFile(
                    QString::fromStdString(
                        std::filesystem::absolute(folder / "README.md").lexically_normal().string()))
                    .toString(QUrl::FullyEncoded)
                    .toStdString();
            break;
        }
    }
    return addresses;
}

// Tells the registry how to build the window of each scene and which shortcuts a window gets. The
// functions run later and reach the services through this.
void AppServices::registerScenes() {
    scenes_.setWindowSetup([this](QWidget& window) {
        addAppShortcuts(window, {.toggleListening =
                                     [] {
                                         // Looked up when the shortcut is used and not when it is
                                         // registered, which is before later changes to the
                                         // dependency values.
                                         const auto recognition =
                                             platform::dependency<MusicRecognitionServiceClientKey>();
                                         if (recognition.status().isListening)
                                             recognition.stop();
                                         else
                                             recognition.start();
                                     },
                                 .showHistory = [this] { scenes_.open(AppScene::history); },
                                 .showChannels = [this] { scenes_.open(AppScene::channels); },
                                 .showSettings = [this] { scenes_.open(AppScene::settings); },
                                 .quit = [] { QApplication::quit(); }});
    });
    scenes_.registerScene(AppScene::settings, [this] {
        auto window = std::make_unique<SettingsWindow>();
        // The About page is passed as the parent, so Qt deletes the update center together with
        // the settings window.
        window->about().extensions()->addWidget(updates_->makeUpdateCenter(&window->about()));
        return window;
    });
    scenes_.registerScene(AppScene::welcome, [] { return std::make_unique<WelcomeWindow>(); });
    scenes_.registerScene(AppScene::channels, [] { return std::make_unique<ChannelsWindow>(); });
    // The window gets only a pointer to windowArtwork_, which therefore has to outlive it.
    scenes_.registerScene(AppScene::history,
                          [this] { return std::make_unique<HistoryWindow>(&windowArtwork_); });
}

// Called while the constructor is still initializing members, so it may use only settings_,
// database_, exportsFolder_ and what else is declared before foundation_.
void AppServices::setFoundation(platform::DependencyValues& values) const {
    // The desktop's openers, clipboard and dialogs, before the launch sets up diagnostics over them.
    plintha::QtDesktop::configure(values);
    values.set<plintha::OpeningAddressesKey>(openingAddresses());
    values.set<platform::UserDefaultsKey>(settings_);
    values.set<TrackDatabaseKey>(database_);
    values.set<ExportsFolderAccessKey>(exportsFolder_);
    // Wraps the live reader in one that prefers the SongRec history. The importer's client and the
    // mirror service look up this key, so both work with the wrapped reader.
    values.set<ShazamLibraryReaderKey>(
        SongRecLibrary::readerPreferringHistory(settings_, ShazamLibraryReaderKey::liveValue()));
    // The enrichment types are taken from the catalog once, when this runs; a type added to the
    // catalog later would not be included.
    values.set<ActiveEnrichmentChannelTypesClientKey>(ActiveEnrichmentChannelTypesClient::live(
        database_->dbQueue(),
        platform::dependency<ChannelTypeCatalogKey>().typesWith(ChannelCapability::enrichment)));
}

// Runs before recognition_ is made, so its functions may only capture this and reach the service
// when they are called. Other members are used at once, among them *importer_, enrichment_,
// publishing_ and updates_, and so must be initialized before clients_.
void AppServices::setClients(platform::DependencyValues& values) {
    auto windows = scenes_.client();
    // Replaces the registry's own answer, because the manual post dialogs are no scenes and would
    // otherwise not count as visible windows.
    windows.anyAppWindowVisible = [this] {
        return anyAppWindowVisible(*platform::dependency<platform::SharedValuesKey>(),
                                   [this] { return postDialogs_.anyVisible(); });
    };
    values.set<AppWindowsClientKey>(windows);
    values.set<ListenRevealClientKey>({.reveal = [this](const platform::UUID& listenID) {
        // The scene has to be open before its window can be asked for.
        if (!scenes_.open(AppScene::history)) return false;
        auto* history = dynamic_cast<HistoryWindow*>(scenes_.window(AppScene::history));
        // The cast gives null both for a missing window and for one of another type; either way
        // the caller learns that nothing was revealed.
        if (!history) return false;
        plintha::log("HistoryWindow", "Showing the listen " + listenID.toString());
        history->reveal(listenID);
        return true;
    }});
    values.set<GlobalShortcutClientKey>(
        {.shortcut =
             [this](const std::string& name) {
                 const auto trigger = shortcutsPortal_.trigger(QString::fromStdString(name));
                 return trigger ? std::optional<std::string>(trigger->toStdString()) : std::nullopt;
             },
         .observe =
             [this](platform::StoreObservation::Callback changed) {
                 // The returned observation receives the only lasting strong reference, while
                 // shortcutObservers_ keeps a weak one. Dropping the observation is thus enough to
                 // end the calls.
                 auto callback = std::make_shared<platform::StoreObservation::Callback>(std::move(changed));
                 // Has to come before the next line, which moves the pointer away.
                 shortcutObservers_.push_back(callback);
                 return platform::StoreObservation(std::move(callback));
             },
         .isAvailable = [this] { return shortcutsPortal_.isAvailable(); }});
    values.set<LaunchAtLoginClientKey>(
        {.isEnabled = [this] { return autostart_.isEnabled(); },
         .setEnabled = [this](bool isEnabled) { autostart_.setEnabled(isEnabled); }});
    // Opens the window directly in the caller's thread, unlike the openers below, so it must be
    // called in the GUI thread.
    values.set<SettingsWindowOpenerKey>({.showSettings = [this] { scenes_.open(AppScene::settings); }});
    // Builds an opener that only posts the request to the main queue, so a caller need not be in
    // the GUI thread, and the window is not yet open when the call returns. The scene is captured
    // by value because the posted function runs later.
    const auto openOnMain = [this](AppScene scene) {
        return [this, scene] { platform::MainQueue::shared().post([this, scene] { scenes_.open(scene); }); };
    };
    values.set<ChannelsWindowOpenerClientKey>({.show = openOnMain(AppScene::channels),
                                               .showSettings = openOnMain(AppScene::settings),
                                               .showWelcome = openOnMain(AppScene::welcome)});
    values.set<HistoryWindowOpenerClientKey>({.show = openOnMain(AppScene::history)});
    values.set<EnrichmentServiceClientKey>(
        {.enrichImmediately = [enrichment = enrichment_](const platform::UUID& trackID,
                                                         ChannelType channelType) {
            enrichment->enrichImmediately(trackID, channelType);
        }});
    values.set<ManualPostDialogClientKey>(postDialogs_.client());
    values.set<platform::BackgroundTasksKey>(backgroundTasks_);
    values.set<ActivityPubLoginSlotKey>(activityPubLogin_);
    values.set<NotificationServiceClientKey>(
        {.postNotification = [this](const std::string& title, const std::string& body,
                                    const std::optional<std::string>& identifier,
                                    const std::map<std::string, std::string>& userInfo) {
            notifications_->postNotification(title, body, identifier, userInfo);
        }});

    values.set<EnrichmentTriggerKey>(EnrichmentService::trigger(enrichment_));
    values.set<MusicKitBaselineEnrichmentClientKey>(MusicKitBaselineEnrichmentService::client(baseline_));
    values.set<EnrichmentHooksKey>({.start =
                                        [this] {
                                            baseline_->start();
                                            enrichment_->start();
                                        },
                                    .stop =
                                        [this] {
                                            // The baseline service hands tracks on to enrichment_,
                                            // so it is stopped first; the other way round it could
                                            // still enqueue into a service already stopped.
                                            baseline_->stop();
                                            enrichment_->stop();
                                        }});

    values.set<PublishNowClientKey>(PublishingService::publishNowClient(publishing_));
    values.set<PublishingPassClientKey>(
        {.processInstance = [publishing = publishing_](const ChannelInstanceID& id) {
            // The instance is looked up at the time of the call, so an id whose channel has been
            // removed meanwhile does nothing.
            if (const auto channel = platform::dependency<ChannelRegistryKey>().instance(id))
                publishing->processInstance(*channel);
        }});
    values.set<ListenRoutingClientKey>({.routedInstanceIDs = [this](ListenSource source) {
        return publishing_->routedInstanceIDs(source);
    }});
    values.set<PublishingHooksKey>(
        {.start = [this] { publishing_->start(); }, .stop = [this] { publishing_->stop(); }});

    // The client works on *importer_ by reference, and the reader is the one setFoundation() put
    // in force.
    values.set<ShazamImportClientKey>(
        ShazamImportClient::live(*importer_, platform::dependency<ShazamLibraryReaderKey>()));
    values.set<ShazamMirrorHooksKey>(
        {.start = [this](std::stop_token stop) { mirror_->startIfEnabled(std::move(stop)); },
         .stop = [this] { mirror_->stop(); }});

    // Takes a function and not the pointer itself, so trackActions_ is read when an action needs
    // it.
    values.set<TrackActionClientKey>(TrackActionClient::live([this] { return trackActions_; },
                                                             std::make_shared<plintha::SentryReporter>()));

    values.set<TollvaneControllerClientKey>(updates_->client());
    values.set<ChannelHealthServiceClientKey>({
        .brokenInstances = [this] { return channelHealth_->brokenInstances(); },
        .observe =
            [this](platform::StoreObservation::Callback changed) {
                return channelHealth_->observeBrokenInstances(std::move(changed));
            },
        .lastErrors = [this] { return channelHealth_->lastErrors(); },
    });

    // The recognition service is made after these values are in force; they reach it through this.
    values.set<MusicRecognitionHooksKey>(
        {.start = [this] { recognition_->start(); }, .stop = [this] { recognition_->shutDown(); }});
    // Turns a method of the service into a function that posts the call to the main queue. A
    // caller that reads the status straight after start() may therefore still see the old state.
    // get() is needed because std::unique_ptr has no ->* operator.
    const auto onMain = [this](void (MusicRecognitionService::*operation)()) {
        return [this, operation] {
            platform::MainQueue::shared().post([this, operation] { (recognition_.get()->*operation)(); });
        };
    };
    values.set<MusicRecognitionServiceClientKey>({
        .status =
            [this] {
                // Read directly in the caller's thread, not through the main queue like the three
                // operations below. The snapshot is put together anew on each call, and a one-shot
                // recognition counts as running as long as it has a driver.
                return MusicRecognitionStatus{
                    .isListening = recognition_->isListening(),
                    .isRecognitionDegraded = recognition_->isRecognitionDegraded(),
                    .captureProblem = recognition_->captureProblem(),
                    .saveProblem = recognition_->saveProblem(),
                    .isRecognizing = recognition_->isRecognizing(),
                    .isOneShotRunning = recognition_->oneShotDriver().has_value(),
                    .statusText = recognition_->statusText(),
                };
            },
        .observe =
            [this](platform::StoreObservation::Callback changed) {
                return recognition_->observe(std::move(changed));
            },
        .start = onMain(&MusicRecognitionService::start),
        .stop = onMain(&MusicRecognitionService::stop),
        .recognizeNow = onMain(&MusicRecognitionService::recognizeNow),
    });
}

} // namespace orvell
