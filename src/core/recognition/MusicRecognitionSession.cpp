/*
 * Supplies the session providers for live use and for tests; each call builds a new provider,
 * handed out as shared and const, so callers can only ask it for sessions.
 */
#include "core/recognition/MusicRecognitionSession.h"

#include "core/recognition/LiveMusicRecognitionSession.h"
#include "core/recognition/MockMusicRecognitionSession.h"

namespace orvell {

MusicRecognitionSessionProviderKey::Value MusicRecognitionSessionProviderKey::liveValue() {
    return std::make_shared<const LiveMusicRecognitionSessionProvider>();
}

MusicRecognitionSessionProviderKey::Value MusicRecognitionSessionProviderKey::testValue() {
    return std::make_shared<const MockMusicRecognitionSessionProvider>();
}

} // namespace orvell
