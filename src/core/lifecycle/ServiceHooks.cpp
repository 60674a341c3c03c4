#include "core/lifecycle/ServiceHooks.h"

#include "core/channels/publishing/PublishingService.h"
#include "core/database/TrackDatabase.h"
#include "core/lifecycle/AppScene.h"
#include "platform/concurrency/LockIsolated.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/errortracking/SentryReporter.h"

#include <memory>
#include <string>

namespace orvell {

namespace {

constexpr std::string_view category = "MainDelegate";

ServiceHooks unimplementedHooks(const std::string& name) {
    return {.start = platform::unimplemented<void()>(name + ".start"),
            .stop = platform::unimplemented<void()>(name + ".stop")};
}

PublishingService::UserInterface publishingUserInterface() {
    return {
        // This build has no desktop notifications; the user meets the failure in the log.
        .postNotification =
            [](const std::string& title, const std::string& body) {
                plintha::logWarning(PublishingService::category, title + ": " + body);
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

ServiceHooks ShazamMirrorHooksKey::liveValue() {
    return {.start = [] {}, .stop = [] {}};
}

ServiceHooks ShazamMirrorHooksKey::testValue() {
    return unimplementedHooks("ShazamMirrorHooks");
}

ServiceHooks MusicRecognitionHooksKey::liveValue() {
    return {.start =
                [] {
                    plintha::logWarning(category,
                                        "Cannot start listening: this build has no music recognition");
                },
            .stop = [] {}};
}

ServiceHooks MusicRecognitionHooksKey::testValue() {
    return unimplementedHooks("MusicRecognitionHooks");
}

} // namespace orvell
