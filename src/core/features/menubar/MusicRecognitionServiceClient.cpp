/*
 * Supplies the default values of the client, one set for live use and one for tests, in which each
 * closure is built from the name of its operation. status and observe have to return something, so
 * they also get a fallback: a status with all flags false and all texts empty, and an empty
 * observation. The three commands return nothing and need none.
 */
#include "core/features/menubar/MusicRecognitionServiceClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

using platform::StoreObservation;

// The names are plain strings, so renaming a member means changing its string both here and in
// testValue.
MusicRecognitionServiceClient MusicRecognitionServiceClientKey::liveValue() {
    return {
        .status = unwired<MusicRecognitionStatus>("MusicRecognitionServiceClient.status", {}),
        .observe = unwired<StoreObservation, StoreObservation::Callback>(
            "MusicRecognitionServiceClient.observe", StoreObservation{}),
        .start = unwired<>("MusicRecognitionServiceClient.start"),
        .stop = unwired<>("MusicRecognitionServiceClient.stop"),
        .recognizeNow = unwired<>("MusicRecognitionServiceClient.recognizeNow"),
    };
}

MusicRecognitionServiceClient MusicRecognitionServiceClientKey::testValue() {
    return {
        .status = platform::unimplemented<MusicRecognitionStatus()>("MusicRecognitionServiceClient.status",
                                                                    MusicRecognitionStatus{}),
        .observe = platform::unimplemented<StoreObservation(StoreObservation::Callback)>(
            "MusicRecognitionServiceClient.observe", StoreObservation{}),
        .start = platform::unimplemented<void()>("MusicRecognitionServiceClient.start"),
        .stop = platform::unimplemented<void()>("MusicRecognitionServiceClient.stop"),
        .recognizeNow = platform::unimplemented<void()>("MusicRecognitionServiceClient.recognizeNow"),
    };
}

} // namespace orvell
