#include "apps/orvell-catalog/ReferenceAudio.h"

#include "apps/orvell-catalog/CatalogToolError.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/StreamingMatcher.h"

#include <sndfile.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace orvell {

namespace {

constexpr sf_count_t framesPerRead = 8192;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

std::string systemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

SoundFile open(const std::filesystem::path& file, SF_INFO& info) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw CatalogToolError(CatalogToolErrorCode::unreadableAudio, file.string(), systemMessage(ENOENT));
    if (std::filesystem::is_directory(status))
        throw CatalogToolError(CatalogToolErrorCode::unreadableAudio, file.string(), systemMessage(EISDIR));

    SoundFile sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound) {
        const auto code = sf_error(nullptr);
        throw CatalogToolError(code == SF_ERR_SYSTEM ? CatalogToolErrorCode::unreadableAudio
                                                     : CatalogToolErrorCode::unsupportedAudio,
                               file.string(), sf_strerror(nullptr));
    }
    if (info.samplerate <= 0 || info.channels <= 0)
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                               "it declares no sample rate or no channels");
    return sound;
}

} // namespace

ReferenceAudio readReferenceAudio(const std::filesystem::path& file) {
    SF_INFO info{};
    const auto sound = open(file, info);
    const platform::AudioFormat format{static_cast<double>(info.samplerate),
                                       static_cast<std::uint32_t>(info.channels),
                                       platform::SampleFormat::float32};

    std::optional<platform::Fingerprinter> fingerprinter;
    try {
        fingerprinter.emplace(info.samplerate);
    } catch (const std::runtime_error& error) {
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(), error.what());
    }
    std::vector<float> frames(static_cast<std::size_t>(framesPerRead * info.channels));
    sf_count_t total = 0;
    while (const auto count = sf_readf_float(sound.get(), frames.data(), framesPerRead)) {
        const auto samples = std::span(frames).first(static_cast<std::size_t>(count * info.channels));
        fingerprinter->feed(platform::downmixToMonoInt16({format, std::as_bytes(samples)}));
        total += count;
    }
    if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                               sf_strerror(sound.get()));
    fingerprinter->finish();

    ReferenceAudio audio{fingerprinter->takeItems(), static_cast<double>(total) / info.samplerate};
    const auto minimumItems = platform::StreamingMatcher::Options{}.minimumItems;
    if (audio.fingerprint.size() < minimumItems)
        throw CatalogToolError(CatalogToolErrorCode::audioTooShort, file.string(),
                               static_cast<double>(minimumItems) * platform::Fingerprinter::itemSeconds());
    return audio;
}

} // namespace orvell
