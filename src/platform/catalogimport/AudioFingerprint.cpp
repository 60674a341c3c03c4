/*
 * Streams a decoded file through the reference fingerprinter one buffer at a time and gathers the
 * fingerprint, the landmarks and the length.
 */
#include "platform/catalogimport/AudioFingerprint.h"

#include "platform/audiofile/AudioFileDecoder.h"
#include "platform/audiofile/AudioFileError.h"
#include "platform/matching/ReferenceFingerprinter.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace platform {

AudioFingerprint fingerprintAudioFile(const std::filesystem::path& file) {
    AudioFileDecoder decoder(file);
    const auto format = decoder.format();
    // Optional so that it can be built inside the try block and still be used after it.
    std::optional<ReferenceFingerprinter> fingerprinter;
    try {
        fingerprinter.emplace(static_cast<int>(format.sampleRate));
    } catch (const std::runtime_error& error) {
        throw AudioFileError(AudioFileErrorCode::undecodable, error.what());
    }
    while (true) {
        const auto buffer = decoder.read();
        if (buffer.bytes.empty()) break;
        fingerprinter->feed(downmixToMonoInt16(buffer));
    }
    auto fingerprint = fingerprinter->finish();
    // The length comes from the frames read: 1,323,000 frames at 44,100 Hz are 30 s.
    return {std::move(fingerprint), fingerprinter->takeLandmarks(),
            static_cast<double>(decoder.framesRead()) / format.sampleRate};
}

} // namespace platform
