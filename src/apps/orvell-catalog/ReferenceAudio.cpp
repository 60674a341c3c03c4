#include "apps/orvell-catalog/ReferenceAudio.h"

#include "apps/orvell-catalog/CatalogToolError.h"
#include "platform/audiofile/AudioFileError.h"
#include "platform/catalogimport/AudioFingerprint.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/StreamingMatcher.h"

namespace orvell {

ReferenceAudio readReferenceAudio(const std::filesystem::path& file) {
    platform::AudioFingerprint audio;
    try {
        audio = platform::fingerprintAudioFile(file);
    } catch (const platform::AudioFileError& error) {
        throw CatalogToolError(error.code() == platform::AudioFileErrorCode::unreadable
                                   ? CatalogToolErrorCode::unreadableAudio
                                   : CatalogToolErrorCode::unsupportedAudio,
                               file.string(), error.reason());
    }
    const auto minimumItems = platform::StreamingMatcher::Options{}.minimumItems;
    if (audio.items.size() < minimumItems)
        throw CatalogToolError(CatalogToolErrorCode::audioTooShort, file.string(),
                               static_cast<double>(minimumItems) * platform::Fingerprinter::itemSeconds());
    return {std::move(audio.items), audio.seconds};
}

} // namespace orvell
