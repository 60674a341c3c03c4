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

// Decodes an audio file in any format FFmpeg reads, mixes it down to mono and fingerprints it
// piece by piece, so long files need little memory. Throws CatalogToolError: unreadableAudio,
// unsupportedAudio (also for a sample rate or channel count no audio has, and for samples that are
// not finite), or audioTooShort when the recording is too short to ever be matched.
ReferenceAudio readReferenceAudio(const std::filesystem::path& file);

} // namespace orvell
