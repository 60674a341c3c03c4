#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace orvell {

// A reference recording as the catalogue keeps it.
struct ReferenceAudio {
    std::vector<std::uint32_t> fingerprint;
    double seconds = 0;
};

// Decodes an audio file in any format libsndfile reads, mixes it down to mono and fingerprints it
// piece by piece, so long files need little memory. Throws CatalogToolError: unreadableAudio,
// unsupportedAudio (also for a sample rate or channel count no audio has, and for samples that are
// not finite), audioTooShort when the recording is too short to ever be matched, or silentAudio when
// it holds no sound above silence.
ReferenceAudio readReferenceAudio(const std::filesystem::path& file);

} // namespace orvell
