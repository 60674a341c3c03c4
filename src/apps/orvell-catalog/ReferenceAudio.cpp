/*
 * Turns one audio file into a fingerprint and a length in seconds, or throws a CatalogToolError
 * that names the file. The helper open settles what can be known before decoding: that the path
 * exists, is not a directory, and has a header whose rate and channel count lie within the limits
 * here. readReferenceAudio then reads blocks of floats, checks and downmixes each, and feeds them
 * to one fingerprinter. Length and silence are judged on the finished fingerprint, so those two
 * refusals come last.
 */
#include "apps/orvell-catalog/ReferenceAudio.h"

#include "apps/orvell-catalog/CatalogToolError.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/ReferenceFingerprinter.h"
#include "platform/matching/StreamingMatcher.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvell {

namespace {

// Counted in frames, not samples: a stereo block holds 16,384 floats, and the 64 channels allowed
// at most give 524,288 floats, or 2 MiB.
constexpr sf_count_t framesPerRead = 8192;
// What recorded audio uses; a header outside this is damaged or hostile, and a huge rate would make
// the fingerprinter's resampler take gigabytes.
constexpr int lowestSampleRate = 8'000;
constexpr int highestSampleRate = 768'000;
constexpr int mostChannels = 64;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

std::string systemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

SoundFile open(const std::filesystem::path& file, SF_INFO& info) {
    std::error_code error;
    // The overload with an error_code does not throw filesystem_error when the lookup fails, so
    // the failure reaches the check below as a status.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw CatalogToolError(CatalogToolErrorCode::unreadableAudio, file.string(), systemMessage(ENOENT));
    if (std::filesystem::is_directory(status))
        throw CatalogToolError(CatalogToolErrorCode::unreadableAudio, file.string(), systemMessage(EISDIR));

    SoundFile sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound) {
        // A failed sf_open leaves no handle to ask, so the null handle is used to get the error of
        // that open.
        const auto code = sf_error(nullptr);
        throw CatalogToolError(code == SF_ERR_SYSTEM ? CatalogToolErrorCode::unreadableAudio
                                                     : CatalogToolErrorCode::unsupportedAudio,
                               file.string(), sf_strerror(nullptr));
    }
    // This is the only lower bound on the channel count. A rate of 0 would also fail the range
    // check below, but gets a plainer message here.
    if (info.samplerate <= 0 || info.channels <= 0)
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                               "it declares no sample rate or no channels");
    if (info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate)
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                               "it declares a sample rate of " + std::to_string(info.samplerate) +
                                   " Hz, outside the " + std::to_string(lowestSampleRate) + "–" +
                                   std::to_string(highestSampleRate) + " Hz of audio");
    // The buffer in readReferenceAudio is sized by this count, so the limit has to hold before
    // open returns.
    if (info.channels > mostChannels)
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                               "it declares " + std::to_string(info.channels) + " channels, more than the " +
                                   std::to_string(mostChannels) + " of audio");
    return sound;
}

} // namespace

ReferenceAudio readReferenceAudio(const std::filesystem::path& file) {
    SF_INFO info{};
    const auto sound = open(file, info);
    const platform::AudioFormat format{static_cast<double>(info.samplerate),
                                       static_cast<std::uint32_t>(info.channels),
                                       platform::SampleFormat::float32};

    // The optional lets the constructor run inside the try block while the fingerprinter outlives
    // it.
    std::optional<platform::ReferenceFingerprinter> fingerprinter;
    try {
        fingerprinter.emplace(info.samplerate);
    } catch (const std::runtime_error& error) {
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(), error.what());
    }
    std::vector<float> frames(static_cast<std::size_t>(framesPerRead * info.channels));
    sf_count_t total = 0;
    // A count of 0 ends the loop both at the end of the file and on a decoding error; sf_error
    // tells the two apart afterwards. The last block may be short, so only the part just filled is
    // used.
    while (const auto count = sf_readf_float(sound.get(), frames.data(), framesPerRead)) {
        const auto samples = std::span(frames).first(static_cast<std::size_t>(count * info.channels));
        // Must come before the downmix to 16-bit integers, which have no value for NaN or
        // infinity.
        if (!std::ranges::all_of(samples, [](float sample) { return std::isfinite(sample); }))
            throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                                   "it holds samples that are not finite numbers");
        fingerprinter->feed(platform::downmixToMonoInt16({format, std::as_bytes(samples)}));
        total += count;
    }
    if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
        throw CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file.string(),
                               sf_strerror(sound.get()));

    // The total counts frames, so the channel count plays no part: 1,323,000 frames at 44,100 Hz
    // are 30 seconds.
    ReferenceAudio audio{fingerprinter->finish(), static_cast<double>(total) / info.samplerate};
    // Taken from the matcher's own default options, so that the two cannot drift apart.
    const auto minimumItems = platform::StreamingMatcher::Options{}.minimumItems;
    if (audio.fingerprint.size() < minimumItems)
        throw CatalogToolError(CatalogToolErrorCode::audioTooShort, file.string(),
                               platform::Fingerprinter::secondsForItems(minimumItems));
    if (platform::ReferenceFingerprinter::isSilent(audio.fingerprint))
        throw CatalogToolError(CatalogToolErrorCode::silentAudio, file.string());
    return audio;
}

} // namespace orvell
