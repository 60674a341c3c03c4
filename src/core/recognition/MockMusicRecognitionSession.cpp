/*
 * Gives a provider built without a handler one that shares no session between calls.
 */
#include "core/recognition/MockMusicRecognitionSession.h"

namespace orvell {

MockMusicRecognitionSessionProvider::MockMusicRecognitionSessionProvider()
    : createSessionHandler_([] { return std::make_shared<MockMusicRecognitionSession>(); }) {}

} // namespace orvell
