#include "core/lifecycle/ServiceHooks.h"

#include "core/channels/publishing/PublishingService.h"
#include "core/database/TrackDatabase.h"
#include "core/enrichment/EnrichmentService.h"
#include "core/enrichment/MusicKitBaselineEnrichmentService.h"
#include "core/features/menubar/NotificationServiceClient.h"
#include "core/lifecycle/AppScene.h"
#include "core/recognition/MusicRecognitionService.h"
#include "core/recognition/shazamlibrary/ShazamLibraryMirrorService.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/errortracking/SentryReporter.h"

#include <memory>
#include <optional>
#include <string>

namespace orvell {

namespace {

ServiceHooks unimplementedHooks(const std::string& name) {
    return {.start = platform::unimplemented<void()>(name + ".start"),
            .stop = platform::unimplemented<void()>(name + ".stop")};
}

PublishingService::UserInterface publishingUserInterface() {
    return {
        .postNotification =
            [](const std::string& title, const std::string& body) {
                platform::dependency<NotificationServiceClientKey>().postNotification(title, body,
                                                                                      std::nullopt, {});
            },
        .showChannelsWindow = [] { platform::dependency<AppWindowsClientKey>().open(AppScene::channels); },
    };
}

} // namespace

ServiceHooks PublishingHooksKey::liveValue() {
    static platform::LockIsolated<std::shared_ptr<PublishingService>> service;
    return {
        .start =
            [] {
                auto running = service.withValue([](std::shared_ptr<PublishingService>& held) {
                    if (!held) {
                        held = std::make_shared<PublishingService>(
                            TrackDatabase::shared().dbQueue(), publishingUserInterface(),
                            std::make_shared<plintha::SentryReporter>());
                        PublishingService::setShared(held);
                    }
                    return held;
                });
                running->start();
            },
        .stop =
            [] {
                if (const auto running = service.value()) running->stop();
            },
    };
}

ServiceHooks PublishingHooksKey::testValue() {
    return unimplementedHooks("PublishingHooks");
}

ServiceHooks EnrichmentHooksKey::liveValue() {
    return {.start =
                [] {
                    MusicKitBaselineEnrichmentService::shared()->start();
                    EnrichmentService::shared()->start();
                },
            .stop =
                [] {
                    MusicKitBaselineEnrichmentService::shared()->stop();
                    EnrichmentService::shared()->stop();
                }};
}

ServiceHooks EnrichmentHooksKey::testValue() {
    return unimplementedHooks("EnrichmentHooks");
}

ServiceHooks ShazamMirrorHooksKey::liveValue() {
    return {.start = [] { ShazamLibraryMirrorService::shared().startIfEnabled(); },
            .stop = [] { ShazamLibraryMirrorService::shared().stop(); }};
}

ServiceHooks ShazamMirrorHooksKey::testValue() {
    return unimplementedHooks("ShazamMirrorHooks");
}

ServiceHooks MusicRecognitionHooksKey::liveValue() {
    return {.start = [] { MusicRecognitionService::shared().start(); },
            .stop = [] { MusicRecognitionService::shared().shutDown(); }};
}

ServiceHooks MusicRecognitionHooksKey::testValue() {
    return unimplementedHooks("MusicRecognitionHooks");
}

} // namespace orvell
