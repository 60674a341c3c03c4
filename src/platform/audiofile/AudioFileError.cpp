/*
 * Builds the exception; the base copies `reason` before the member moves it.
 */
#include "platform/audiofile/AudioFileError.h"

#include <utility>

namespace platform {

AudioFileError::AudioFileError(AudioFileErrorCode code, std::string reason)
    : std::runtime_error(reason), code_(code), reason_(std::move(reason)) {}

} // namespace platform
