/*
 * Builds the callback bundles through which features act on tracks. The live bundle asks a
 * provider for the global track actions at each call, and its forgetListen first turns the
 * identifier into a context through the persistence dependency. The key supplies a live default
 * whose provider throws, and a test value whose callbacks are empty.
 */
#include "core/persistence/TrackActionClient.h"

#include "core/persistence/RecognitionPersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/errortracking/SentryReporter.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace orvell {

TrackActionClient TrackActionClient::live(std::function<std::shared_ptr<GlobalTrackActions>()> actions,
                                          std::shared_ptr<plintha::ErrorHandler> errorHandler) {
    // Each callback keeps its own copy of the provider and calls it only when invoked, so a client
    // can be built before the actions exist.
    return {
        .likeTrack = [actions](const TrackWithContext& context) { actions()->likeTrack(context); },
        .unlikeTrack = [actions](const TrackWithContext& context) { actions()->unlikeTrack(context); },
        .forgetTrack = [actions](const TrackWithContext& context) { actions()->forgetTrack(context); },
        .forgetListen =
            [actions, errorHandler](const platform::UUID& listenID) {
                std::optional<TrackWithContext> context;
                // The try covers the read alone: an exception from the provider or from
                // forgetTrack further down reaches the caller and is not reported as a failed
                // lookup.
                try {
                    context =
                        platform::dependency<RecognitionPersistenceKey>().fetchListenWithContext(listenID);
                } catch (const std::exception& error) {
                    errorHandler->handle(error,
                                         {{"listenID", listenID.toString()}, {"operation", "forgetListen"}});
                    return;
                }
                if (context) actions()->forgetTrack(*context);
            },
    };
}

TrackActionClient TrackActionClientKey::liveValue() {
    // Building this value does not throw; the exception comes when an operation asks the provider
    // for the actions.
    return TrackActionClient::live(
        []() -> std::shared_ptr<GlobalTrackActions> {
            throw std::logic_error("TrackActionClient: the application's track actions are not running");
        },
        std::make_shared<plintha::SentryReporter>());
}

TrackActionClient TrackActionClientKey::testValue() {
    return {
        .likeTrack = [](const TrackWithContext&) {},
        .unlikeTrack = [](const TrackWithContext&) {},
        .forgetTrack = [](const TrackWithContext&) {},
        .forgetListen = [](const platform::UUID&) {},
    };
}

} // namespace orvell
