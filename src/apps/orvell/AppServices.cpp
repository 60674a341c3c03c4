#include "apps/orvell/AppServices.h"

#include "core/enrichment/EnrichmentService.h"
#include "core/enrichment/MusicKitBaselineEnrichmentService.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/features/menubar/ChannelsWindowOpenerClient.h"
#include "core/features/menubar/EnrichmentServiceClient.h"
#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "core/features/menubar/NotificationServiceClient.h"
#include "core/persistence/GlobalTrackActions.h"
#include "core/recognition/MusicRecognitionService.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "core/services/ChannelHealthService.h"
#include "core/services/GlobalTrackActionService.h"
#include "core/services/SharedSuite.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/http/CurlHttpClient.h"
#include "plintha/appdetails/AppDetails.h"

#include <QDBusConnection>
#include <QString>

namespace orvell {

namespace {

MusicRecognitionServiceClient musicRecognitionClient() {
    const auto onMain = [](void (MusicRecognitionService::*operation)()) {
        return [operation] {
            platform::MainQueue::shared().post(
                [operation] { (MusicRecognitionService::shared().*operation)(); });
        };
    };
    return {
        .status =
            [] {
                const auto& service = MusicRecognitionService::shared();
                return MusicRecognitionStatus{
                    .isListening = service.isListening(),
                    .isRecognitionDegraded = service.isRecognitionDegraded(),
                    .isRecognizing = service.isRecognizing(),
                    .isOneShotRunning = service.oneShotDriver().has_value(),
                    .statusText = service.statusText(),
                };
            },
        .observe =
            [](platform::StoreObservation::Callback changed) {
                return MusicRecognitionService::shared().observe(std::move(changed));
            },
        .start = onMain(&MusicRecognitionService::start),
        .stop = onMain(&MusicRecognitionService::stop),
        .recognizeNow = onMain(&MusicRecognitionService::recognizeNow),
    };
}

ChannelHealthServiceClient channelHealthClient() {
    return {
        .brokenInstances = [] { return ChannelHealthService::shared().brokenInstances(); },
        .observe =
            [](platform::StoreObservation::Callback changed) {
                return ChannelHealthService::shared().observeBrokenInstances(std::move(changed));
            },
    };
}

} // namespace

AppServices::AppServices(SceneRegistry& scenes)
    : scenes_(scenes), widgetReload_(QDBusConnection::sessionBus()),
      notificationCenter_(std::make_shared<platform::DBusNotificationCenter>(
          QDBusConnection::sessionBus(), QString::fromStdString(plintha::AppDetails::name()))),
      notifications_(std::make_unique<NotificationService>(notificationCenter_,
                                                           std::make_shared<platform::CurlHttpClient>(),
                                                           NotificationService::shortcutsWorkflows())),
      widgetUpdates_(std::make_unique<WidgetUpdateService>(
          sharedSuite(), std::make_shared<platform::CurlHttpClient>(),
          [this](const std::string& kind) { widgetReload_.reloadTimelines(kind); })) {
    // Made before publishing starts: making them connects the channels' post-scrobble lookups and
    // the recognition service's catalogue step to them.
    EnrichmentService::shared();
    MusicKitBaselineEnrichmentService::shared();
    GlobalTrackActions::setShared(
        GlobalTrackActionService::live(ShortcutsTriggers::workflowTriggerService()));
    SettingsWindowOpener::installWindowOpener([&scenes] { scenes.open(AppScene::settings); });
}

AppServices::~AppServices() {
    SettingsWindowOpener::installWindowOpener({});
    GlobalTrackActions::setShared(nullptr);
    widgetUpdates_.reset();
    notifications_.reset();
}

void AppServices::configure(platform::DependencyValues& values) {
    const auto openOnMain = [this](AppScene scene) {
        return [this, scene] { platform::MainQueue::shared().post([this, scene] { scenes_.open(scene); }); };
    };
    values.set<MusicRecognitionServiceClientKey>(musicRecognitionClient());
    values.set<ChannelHealthServiceClientKey>(channelHealthClient());
    values.set<ChannelsWindowOpenerClientKey>(
        {.show = openOnMain(AppScene::channels), .showSettings = openOnMain(AppScene::settings)});
    values.set<HistoryWindowOpenerClientKey>({.show = openOnMain(AppScene::history)});
    values.set<EnrichmentServiceClientKey>(
        {.enrichImmediately = [](const platform::UUID& trackID, ChannelType channelType) {
            EnrichmentService::shared()->enrichImmediately(trackID, channelType);
        }});
    values.set<NotificationServiceClientKey>(
        {.postNotification = [service =
                                  notifications_.get()](const std::string& title, const std::string& body,
                                                        const std::optional<std::string>& identifier,
                                                        const std::map<std::string, std::string>& userInfo) {
            service->postNotification(title, body, identifier, userInfo);
        }});
}

} // namespace orvell
