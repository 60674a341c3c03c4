#pragma once

#include "apps/orvell/AppUpdates.h"
#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/shortcuts/ShortcutsWorkflowTriggerService.h"
#include "core/database/TrackDatabase.h"
#include "core/enrichment/EnrichmentService.h"
#include "core/enrichment/MusicKitBaselineEnrichmentService.h"
#include "core/features/activitypublogin/ActivityPubLoginSlot.h"
#include "core/publishing/PublishingService.h"
#include "core/recognition/MusicRecognitionService.h"
#include "core/recognition/shazamlibrary/ShazamLibraryImporter.h"
#include "core/recognition/shazamlibrary/ShazamLibraryMirrorService.h"
#include "core/services/ChannelHealthService.h"
#include "core/services/GlobalTrackActionService.h"
#include "core/services/NotificationService.h"
#include "core/services/WidgetUpdateService.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/autostart/URLSchemeRegistration.h"
#include "platform/concurrency/OwnedTasks.h"
#include "platform/concurrency/Task.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/notifications/dbus/DBusNotificationCenter.h"
#include "platform/notifications/dbus/WidgetReloadSignal.h"
#include "platform/shortcuts/GlobalShortcutsPortal.h"
#include "platform/store/StoreObservation.h"
#include "plintha/desktop/Opening.h"
#include "ui/manualpost/ManualPostDialogs.h"
#include "ui/shared/ArtworkLoader.h"
#include "ui/shell/SceneRegistry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvell {

// The services that live as long as the program, and the one place where every late-bound client
// gets its live value. Made on the Qt thread once the main queue is installed, before the
// launch's delegate: it opens the settings and the history database, makes the services in the
// order in which their construction reads the dependency values, and keeps the live values in
// force for its lifetime. The scenes' windows must be gone before it ends; ending it waits for
// the services' work.
class AppServices {
public:
    // Damage found in the history database (by an access or by the check after launch).
    using DamageHandler = std::function<void(const std::filesystem::path& file, const std::string& reason)>;

    // `onDatabaseDamage` may be called on any thread, more than once.
    AppServices(SceneRegistry& scenes, DamageHandler onDatabaseDamage);
    ~AppServices();

    // Once launching has finished.
    void didFinishLaunching(bool isHidden);

    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

private:
    // What the services read while they are made: the settings, the database, the export folder.
    void setFoundation(platform::DependencyValues& values) const;
    // The clients over the services, their hooks for the launch, and the windows.
    void setClients(platform::DependencyValues& values);
    // The windows this program has, made when their scene first opens.
    void registerScenes();
    // The build's addresses, with the installed README as the local documentation.
    static plintha::Opening::Addresses openingAddresses();
    // Registers the global shortcuts with the desktop.
    void registerShortcuts();
    // Makes this program the user's handler of "orvell:" links, off the main thread, unless its
    // desktop entry already starts it: at the first start, and after the program has moved.
    void registerURLScheme();
    // Sends damage of the history database to `onDamage`, from its accesses and from a quick
    // check of the whole file beside the launch.
    void watchDatabaseDamage(DamageHandler onDamage);

    SceneRegistry& scenes_;
    const std::shared_ptr<platform::UserDefaults> settings_;
    const std::shared_ptr<TrackDatabase> database_;
    const std::shared_ptr<ExportsFolderAccess> exportsFolder_;
    const platform::AutostartEntry autostart_;
    const platform::DependencyScope foundation_;

    platform::WidgetReloadSignal widgetReload_;
    // A press of "recognizeNow" calls the recognition service, which is made last; presses are
    // delivered on the event loop, after construction.
    platform::GlobalShortcutsPortal shortcutsPortal_;
    std::vector<std::weak_ptr<platform::StoreObservation::Callback>> shortcutObservers_;
    std::shared_ptr<platform::DBusNotificationCenter> notificationCenter_;
    std::unique_ptr<NotificationService> notifications_;
    std::unique_ptr<WidgetUpdateService> widgetUpdates_;
    std::shared_ptr<EnrichmentService> enrichment_;
    std::shared_ptr<MusicKitBaselineEnrichmentService> baseline_;
    std::shared_ptr<PublishingService> publishing_;
    std::unique_ptr<ShazamLibraryImporter> importer_;
    std::unique_ptr<ShazamLibraryMirrorService> mirror_;
    std::shared_ptr<ShortcutsWorkflowTriggerService> shortcuts_;
    std::shared_ptr<GlobalTrackActionService> trackActions_;
    std::unique_ptr<ChannelHealthService> channelHealth_;
    ManualPostDialogs postDialogs_;
    // The windows' artwork, one cache for all of them; the tray keeps its own.
    ArtworkLoader windowArtwork_;
    // The work of windows that went away before it ended, and a browser login whose pane went;
    // both ended when the services are.
    const std::shared_ptr<platform::OwnedTasks> backgroundTasks_ = std::make_shared<platform::OwnedTasks>();
    const std::shared_ptr<ActivityPubLoginSlot> activityPubLogin_ = std::make_shared<ActivityPubLoginSlot>();
    std::unique_ptr<AppUpdates> updates_;
    const platform::DependencyScope clients_;
    // Last: making it reads the publishing, baseline and settings-window clients above, and it is
    // shut down and destroyed before anything it uses.
    std::unique_ptr<MusicRecognitionService> recognition_;
    // Ends first; it uses only the database's file.
    platform::Task databaseCheck_;
};

} // namespace orvell
