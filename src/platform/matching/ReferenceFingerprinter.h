#pragma once

#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkFingerprinter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Fingerprints a reference recording for the catalogue. Near-silent audio (a fade into silence, a
// pause, dither) fingerprints like noise, so a query swamped by noise would align with it; each item
// whose audio is near-silent throughout is replaced by `silentItem`, which the catalogue does not
// index and which differs from the items of quiet or silent queries in most bits. Its landmarks are
// made alongside, and those anchored in near-silent audio are left out for the same reason.
class ReferenceFingerprinter {
public:
    // The complement of what the fingerprinter makes of digital silence.
    static constexpr std::uint32_t silentItem = 0xDA920688;
    // Root-mean-square level (of 32,768) below which audio counts as silent: about -60 dBFS.
    static constexpr double silenceLevel = 32768.0 / 1000.0;

    explicit ReferenceFingerprinter(int sampleRate);

    void feed(std::span<const std::int16_t> samples);
    // Every item of the recording, once all of it was fed.
    std::vector<std::uint32_t> finish();
    // The recording's landmarks, once `finish` was called.
    std::vector<Landmark> takeLandmarks();

    static std::vector<std::uint32_t> fingerprint(std::span<const std::int16_t> samples, int sampleRate);
    static bool isSilent(std::span<const std::uint32_t> fingerprint);

private:
    Fingerprinter fingerprinter_;
    LandmarkFingerprinter landmarkFingerprinter_;
    std::vector<Landmark> landmarks_;
    std::size_t blockSamples_;
    // Sum of squares of each item-long block of audio; the last one may be partial.
    std::vector<double> blockEnergies_;
    std::size_t samplesInLastBlock_ = 0;
};

} // namespace platform
