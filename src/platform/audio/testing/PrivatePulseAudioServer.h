#pragma once

#include "platform/testing/TemporaryDirectory.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// A PulseAudio server of the test's own, in a temporary folder: a null output and, unless asked
// otherwise, a pipe input ("orvell_input", 16-bit mono at 44.1 kHz) that is the default source.
// While it lives, PULSE_SERVER points at it, so no test ever reaches the user's sound server.
// The server is ended by its process identifier.
class PrivatePulseAudioServer {
public:
    static constexpr int inputSampleRate = 44100;

    explicit PrivatePulseAudioServer(bool withInput = true);
    ~PrivatePulseAudioServer();

    PrivatePulseAudioServer(const PrivatePulseAudioServer&) = delete;
    PrivatePulseAudioServer& operator=(const PrivatePulseAudioServer&) = delete;

    // Plays `samples` into the pipe input; returns early, with false, once `stop` is set. The
    // input only takes audio while something records from it.
    bool play(std::span<const std::int16_t> samples, const std::atomic<bool>& stop) const;

    // A PULSE_SERVER value at which nothing listens.
    static std::string unreachableAddress(const TemporaryDirectory& directory);

private:
    TemporaryDirectory directory_{"orvell-pulse"};
    std::optional<std::string> previousServer_;
    pid_t pid_ = -1;
};

} // namespace platform
