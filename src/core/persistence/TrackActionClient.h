#pragma once

#include "core/database/TrackWithContext.h"
#include "core/persistence/GlobalTrackActions.h"
#include "platform/foundation/UUID.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <functional>
#include <memory>

namespace orvell {

// What features call to like, unlike or forget a listened track. Every operation returns when the
// action has been carried out and never throws: the global track actions log and report their
// own failures. Callable from any thread.
struct TrackActionClient {
    std::function<void(const TrackWithContext& context)> likeTrack;
    std::function<void(const TrackWithContext& context)> unlikeTrack;
    std::function<void(const TrackWithContext& context)> forgetTrack;
    // For callers that hold only the listen's identifier: forgets it as forgetTrack does once its
    // context is read; a listen that is not stored is left alone, a failed read reported.
    std::function<void(const platform::UUID& listenID)> forgetListen;

    // Hands the actions to what `actions` gives at each call; `errorHandler` takes the failed
    // reads of forgetListen.
    static TrackActionClient live(std::function<std::shared_ptr<GlobalTrackActions>()> actions,
                                  std::shared_ptr<plintha::ErrorHandler> errorHandler);
};

// Live: the application sets one over its global track actions at start-up; without it every
// operation throws std::logic_error. Test: every operation returns at once and does nothing.
struct TrackActionClientKey {
    using Value = TrackActionClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
