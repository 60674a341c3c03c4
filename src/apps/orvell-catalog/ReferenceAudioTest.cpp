/*
 * Checks readReferenceAudio on files written into a temporary directory for each test. One group
 * stores a generated song in several encodings and compares the result with a fingerprint made
 * straight from the samples. The others feed it files it must refuse, and recordings just above
 * and below the shortest accepted length. Files with unusual headers or samples are written byte
 * by byte by writeFloatWav, the rest by writeAudioFile.
 */
#include "apps/orvell-catalog/ReferenceAudio.h"

#include "apps/orvell-catalog/CatalogToolError.h"
#include "apps/orvell-catalog/testing/GeneratedAudioFile.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/testing/TemporaryDirectory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <limits>
#include <span>

namespace orvell {
namespace {

// Gives the share of differing bits over the length both fingerprints have. XOR leaves a 1 for
// each bit that differs, so 3 differing bits in two items give 3 / 64, about 0.047. Both need at
// least one item, as the division would otherwise be 0 / 0.
double bitErrorRate(const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& second) {
    const auto count = std::min(first.size(), second.size());
    std::size_t errors = 0;
    for (std::size_t index = 0; index < count; ++index)
        errors += static_cast<std::size_t>(std::popcount(first[index] ^ second[index]));
    return static_cast<double>(errors) / (32.0 * static_cast<double>(count));
}

const std::vector<std::uint32_t>& songFingerprint() {
    // Computed on first use and then shared by the encoding cases that run in the same process.
    static const auto fingerprint =
        platform::Fingerprinter::fingerprint(platform::toInt16(referenceSong()), referenceSampleRate);
    return fingerprint;
}

// A WAV file of 32-bit float samples with whatever header values a test gives, which libsndfile's
// writer would refuse to produce.
void writeFloatWav(const std::filesystem::path& file, std::uint32_t sampleRate, std::uint16_t channels,
                   std::span<const float> samples) {
    std::ofstream out(file, std::ios::binary);
    // Both helpers write the bytes in the host's order, and RIFF files are little-endian, so the
    // host has to be little-endian too.
    const auto word = [&out](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    const auto half = [&out](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size_bytes());
    out << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. With 5,000 samples the field holds 20,036.
    word(36 + dataBytes);
    out << "WAVEfmt ";
    word(16);
    // Format tag 3 marks IEEE float samples; the 32 further down gives their width in bits.
    half(3);
    half(channels);
    word(sampleRate);
    // Bytes per second. The unsigned product wraps for the huge rate in the tests below:
    // 2,147,483,647 * 4 is stored as 4,294,967,292.
    word(sampleRate * channels * 4);
    half(static_cast<std::uint16_t>(channels * 4));
    half(32);
    out << "data";
    word(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(dataBytes));
}

class ReferenceAudioTest : public testing::Test {
protected:
    platform::TemporaryDirectory directory{"reference-audio"};
};

// The name serves both as the file name and, up to its dot, as the name of the test.
struct EncodingCase {
    const char* name;
    int format;
    int sampleRate;
    int channels;
};

class ReferenceAudioEncodingTest : public ReferenceAudioTest,
                                   public testing::WithParamInterface<EncodingCase> {};

TEST_P(ReferenceAudioEncodingTest, FingerprintsTheRecordingWhateverItsEncoding) {
    const auto [name, format, sampleRate, channels] = GetParam();
    const auto& song = referenceSong();
    // At another rate the song is generated anew rather than resampled. It must be the same song
    // as referenceSong, since every case is compared with the one songFingerprint.
    const auto audio =
        sampleRate == referenceSampleRate ? song : platform::generateSong(4711, 30, sampleRate);
    const auto file = directory.path() / name;
    writeAudioFile(file, audio, sampleRate, format, channels);

    const auto reference = readReferenceAudio(file);

    // A millisecond is 48 frames at 48,000 Hz, so a length counted in samples instead of frames
    // would fail for the files with several channels.
    EXPECT_NEAR(reference.seconds, 30, 1e-3);
    EXPECT_NEAR(static_cast<double>(reference.fingerprint.size()),
                static_cast<double>(songFingerprint().size()), 2);
    // Allows on average 1.6 differing bits in each 32-bit item, as rate, sample width and downmix
    // may shift a few.
    EXPECT_LT(bitErrorRate(reference.fingerprint, songFingerprint()), 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReferenceAudioEncodingTest,
    testing::Values(EncodingCase{"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
                    EncodingCase{"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2},
                    EncodingCase{"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1},
                    EncodingCase{"surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6}),
    [](const auto& info) {
        // GoogleTest does not allow a dot in a test name, so "mono.wav" becomes "mono".
        return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
    });

TEST_F(ReferenceAudioTest, RefusesFilesItCannotUse) {
    const auto text = directory.path() / "notes.wav";
    std::ofstream(text) << "These are not the samples you are looking for.\n";
    const auto shortFile = directory.path() / "short.wav";
    writeAudioFile(shortFile, platform::excerpt(referenceSong(), 0, 2), referenceSampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto emptyFile = directory.path() / "empty.wav";
    writeAudioFile(emptyFile, {}, referenceSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    const std::vector<float> twentyKilobytes(5'000, 0.25F);
    const auto hugeRate = directory.path() / "huge-rate.wav";
    // The largest rate that the int in SF_INFO can hold.
    writeFloatWav(hugeRate, 2'147'483'647, 1, twentyKilobytes);
    const auto tinyRate = directory.path() / "tiny-rate.wav";
    writeFloatWav(tinyRate, 1, 1, twentyKilobytes);
    const auto manyChannels = directory.path() / "many-channels.wav";
    writeFloatWav(manyChannels, referenceSampleRate, 1'000, twentyKilobytes);
    // Spoils one sample in the middle of an otherwise good song, so the reader meets it only after
    // many valid blocks.
    const auto withSample = [&](const char* name, float sample) {
        auto song = referenceSong();
        song[song.size() / 2] = sample;
        const auto file = directory.path() / name;
        writeFloatWav(file, referenceSampleRate, 1, song);
        return file;
    };
    // Ten seconds, so that silence and not length is the reason for refusal. A full-scale sample
    // of 1.0 becomes 3.5e-5, about 1.1 steps on a 16-bit scale: very faint, yet not all zeros.
    auto whisper = platform::excerpt(referenceSong(), 0, 10);
    for (float& sample : whisper)
        sample *= 3.5e-5F;
    const auto silent = directory.path() / "silent.wav";
    writeFloatWav(silent, referenceSampleRate, 1, whisper);
    const auto notANumber = withSample("nan.wav", std::numeric_limits<float>::quiet_NaN());
    const auto infinite = withSample("inf.wav", -std::numeric_limits<float>::infinity());

    const std::vector<std::pair<std::filesystem::path, CatalogToolErrorCode>> cases = {
        {directory.path() / "missing.wav", CatalogToolErrorCode::unreadableAudio},
        {directory.path(), CatalogToolErrorCode::unreadableAudio},
        {text, CatalogToolErrorCode::unsupportedAudio},
        {shortFile, CatalogToolErrorCode::audioTooShort},
        {emptyFile, CatalogToolErrorCode::audioTooShort},
        {silent, CatalogToolErrorCode::silentAudio},
        {hugeRate, CatalogToolErrorCode::unsupportedAudio},
        {tinyRate, CatalogToolErrorCode::unsupportedAudio},
        {manyChannels, CatalogToolErrorCode::unsupportedAudio},
        {notANumber, CatalogToolErrorCode::unsupportedAudio},
        {infinite, CatalogToolErrorCode::unsupportedAudio},
    };
    for (const auto& [file, code] : cases) {
        try {
            readReferenceAudio(file);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << file << " was accepted";
        } catch (const CatalogToolError& error) {
            EXPECT_EQ(error.code(), code) << file << ": " << error.what();
            // The message has to name the file, and a bad file must not count as a mistake in the
            // command line.
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
            EXPECT_FALSE(error.isUsageError());
        }
    }
}

} // namespace
} // namespace orvell

namespace orvell {
namespace {

// Ties the limit in the code to the one in the message: a recording 0.01 seconds above it passes,
// one 0.15 seconds below it is refused.
TEST_F(ReferenceAudioTest, TheShortestAcceptedRecordingIsTheOneTheMessageNames) {
    const auto minimumItems = platform::StreamingMatcher::Options{}.minimumItems;
    const double shortest = platform::Fingerprinter::secondsForItems(minimumItems);
    const auto justLongEnough = directory.path() / "long-enough.wav";
    writeAudioFile(justLongEnough, platform::excerpt(referenceSong(), 0, shortest + 0.01),
                   referenceSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto tooShort = directory.path() / "too-short.wav";
    writeAudioFile(tooShort, platform::excerpt(referenceSong(), 0, shortest - 0.15), referenceSampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    EXPECT_NO_THROW(readReferenceAudio(justLongEnough));
    try {
        readReferenceAudio(tooShort);
        ADD_FAILURE() << "a recording too short was accepted";
    } catch (const CatalogToolError& error) {
        EXPECT_EQ(error.code(), CatalogToolErrorCode::audioTooShort);
        // The message gives the limit to one decimal, so the expected text is rounded the same
        // way.
        EXPECT_NE(std::string(error.what()).find(fmt::format("at least {:.1f} seconds", shortest)),
                  std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace orvell
