#pragma once

#include "platform/audio/AudioInputDevice.h"

namespace platform {

// The sound server's input devices as they are now. Never fails: an unreachable server or a
// failed query gives fewer devices, down to none.
AudioInputSnapshot currentPulseAudioInputs();

} // namespace platform
