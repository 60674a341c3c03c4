/*
 * Gives each instance the same what() text, which repeats the header's domain and code; reason
 * stays separate.
 */
#include "platform/audio/CaptureUnavailableError.h"

#include <utility>

namespace platform {

CaptureUnavailableError::CaptureUnavailableError(std::string reason)
    : std::runtime_error(
          "The operation couldn’t be completed. (co.tavrin.Orvell.captureUnavailable error 1.)"),
      reason_(std::move(reason)) {}

} // namespace platform
