#pragma once

#include "platform/matching/LandmarkFingerprinter.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

// A recording as the catalogue keeps it.
struct AudioFingerprint {
    std::vector<std::uint32_t> fingerprint;
    std::vector<Landmark> landmarks;
    double seconds = 0;
};

// Decodes an audio file (AudioFileDecoder), mixes it down to mono and fingerprints it piece by
// piece as reference audio (its near-silent stretches marked unindexed), so long files need little
// memory. Throws AudioFileError.
AudioFingerprint fingerprintAudioFile(const std::filesystem::path& file);

} // namespace platform
