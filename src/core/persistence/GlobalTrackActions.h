#pragma once

#include "core/database/TrackWithContext.h"

namespace orvell {

// Carries out what a user does to a listen from anywhere in the application: stores the change,
// tells the channels and the Shortcuts triggers, and posts the app-wide event. The application
// services provide the process-wide one through TrackActionClientKey; the persistence layer knows
// only this face of it. The operations never throw: failures are logged and reported inside.
class GlobalTrackActions {
public:
    virtual ~GlobalTrackActions() = default;

    virtual void likeTrack(const TrackWithContext& context) = 0;
    virtual void unlikeTrack(const TrackWithContext& context) = 0;
    virtual void forgetTrack(const TrackWithContext& context) = 0;
};

} // namespace orvell
