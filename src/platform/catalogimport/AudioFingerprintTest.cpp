/*
 * Writes one generated song to files in many encodings, fingerprints them and compares the results
 * with a fingerprint taken straight from the samples in memory. Other tests feed in damaged, odd,
 * silent or very short files and check whether they are refused, and with which error code. The
 * song and its fingerprint are computed once and shared, so a test that changes samples has to
 * work on a copy. The lossy formats need the ffmpeg program.
 */
#include "platform/catalogimport/AudioFingerprint.h"

#include "platform/audiofile/AudioFileError.h"
#include "platform/audiofile/testing/EncodedAudioFile.h"
#include "platform/audiofile/testing/GeneratedAudioFile.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/ReferenceFingerprinter.h"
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

namespace platform {
namespace {

// The share of differing bits over the common length, at 32 bits an item: 3 wrong bits in two
// items give 3 / 64, about 0.047. Unrelated random bits would come near 0.5. Surplus items of the
// longer fingerprint are ignored, so the length needs a check of its own. With an empty input the
// result is 0 / 0, a NaN, which fails any "less than" expectation.
double bitErrorRate(const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& second) {
    const auto count = std::min(first.size(), second.size());
    std::size_t errors = 0;
    for (std::size_t index = 0; index < count; ++index)
        errors += static_cast<std::size_t>(std::popcount(first[index] ^ second[index]));
    return static_cast<double>(errors) / (32.0 * static_cast<double>(count));
}

// The yardstick for the file tests: it never passes through a file or a decoder, so a difference
// from it comes from the encoding, the sample rate or the reading.
const std::vector<std::uint32_t>& songFingerprint() {
    static const auto fingerprint = Fingerprinter::fingerprint(toInt16(referenceSong()), referenceSampleRate);
    return fingerprint;
}

// A WAV file of 32-bit float samples with whatever header values a test gives, which libsndfile's
// writer would refuse to produce.
void writeFloatWav(const std::filesystem::path& file, std::uint32_t sampleRate, std::uint16_t channels,
                   std::span<const float> samples) {
    std::ofstream out(file, std::ios::binary);
    // These write the bytes in the host's order, which is the order RIFF wants on a little-endian
    // machine.
    const auto word = [&out](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    const auto half = [&out](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size_bytes());
    out << "RIFF";
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 8 + 16 for the format chunk and 8
    // for the data chunk's header make 36, then come the samples.
    word(36 + dataBytes);
    out << "WAVEfmt ";
    word(16);
    // Format tag 3 means IEEE float in a WAV header.
    half(3);
    half(channels);
    word(sampleRate);
    // Bytes per second. The arithmetic is unsigned, so a rate of 2,147,483,647 wraps to
    // 4,294,967,292 here.
    word(sampleRate * channels * 4);
    half(static_cast<std::uint16_t>(channels * 4));
    half(32);
    out << "data";
    word(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(dataBytes));
}

class AudioFingerprintTest : public testing::Test {
protected:
    TemporaryDirectory directory{"audio-fingerprint"};
};

// One file to write and read back. `name` is the file's name, and its part before the dot also
// names the test, so that part has to be unique among the cases.
struct EncodingCase {
    const char* name;
    int format;
    int sampleRate;
    int channels;
};

class AudioFingerprintEncodingTest : public AudioFingerprintTest,
                                     public testing::WithParamInterface<EncodingCase> {};

TEST_P(AudioFingerprintEncodingTest, FingerprintsTheRecordingWhateverItsEncoding) {
    const auto [name, format, sampleRate, channels] = GetParam();
    const auto& song = referenceSong();
    // For another rate the song is generated anew with the same first two arguments as in
    // referenceSong(), which avoids a resampling step that would add errors of its own.
    const auto audio = sampleRate == referenceSampleRate ? song : generateSong(4711, 30, sampleRate);
    const auto file = directory.path() / name;
    writeAudioFile(file, audio, sampleRate, format, channels);

    const auto reference = fingerprintAudioFile(file);

    // These encodings keep the number of frames, so the length may be off by a millisecond at
    // most, 48 frames at 48 kHz.
    EXPECT_NEAR(reference.seconds, 30, 1e-3);
    EXPECT_NEAR(static_cast<double>(reference.fingerprint.size()),
                static_cast<double>(songFingerprint().size()), 2);
    EXPECT_LT(bitErrorRate(reference.fingerprint, songFingerprint()), 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioFingerprintEncodingTest,
    testing::Values(EncodingCase{"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
                    EncodingCase{"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2},
                    EncodingCase{"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1},
                    EncodingCase{"surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6}),
    [](const auto& info) {
        // "surround.wav" becomes "surround", since googletest does not allow a dot in a test name.
        return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
    });

// The lossy formats of a music library, written by ffmpeg's encoders; their decoders must drop the
// encoders' padding, or the fingerprint would be shifted against the catalogue's.
TEST_F(AudioFingerprintTest, FingerprintsLossyFormatsCloseToTheOriginal) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> formats = {
        {"song.mp3", {"-b:a", "128k"}},
        {"song.ogg", {"-q:a", "4"}},
        {"song.opus", {"-b:a", "96k"}},
        {"song.m4a", {"-b:a", "128k"}},
    };
    for (const auto& [name, options] : formats) {
        const auto file = directory.path() / name;
        encodeAudioFile(file, referenceSong(), referenceSampleRate, {}, options);

        const auto fingerprint = fingerprintAudioFile(file);

        // Looser than for the lossless files: 0.05 s are 2,205 frames at 44.1 kHz. The permitted
        // bit error rate is doubled as well, from 0.05 to 0.1.
        EXPECT_NEAR(fingerprint.seconds, 30, 0.05) << name;
        EXPECT_LT(bitErrorRate(fingerprint.fingerprint, songFingerprint()), 0.1) << name;
    }
}

TEST_F(AudioFingerprintTest, RefusesFilesItCannotUse) {
    // The ending promises audio but the content is text, so the name alone must not get a file
    // accepted.
    const auto text = directory.path() / "notes.wav";
    std::ofstream(text) << "These are not the samples you are looking for.\n";
    const auto shortFile = directory.path() / "short.wav";
    writeAudioFile(shortFile, excerpt(referenceSong(), 0, 2), referenceSampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto emptyFile = directory.path() / "empty.wav";
    writeAudioFile(emptyFile, {}, referenceSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // 5,000 floats of 4 bytes make the 20,000 bytes. The three files below share these ordinary
    // samples, so only the header can be the reason for refusing them.
    const std::vector<float> twentyKilobytes(5'000, 0.25F);
    const auto hugeRate = directory.path() / "huge-rate.wav";
    // The largest value of a 32-bit signed integer, so the rate stays positive when it is
    // converted to int.
    writeFloatWav(hugeRate, 2'147'483'647, 1, twentyKilobytes);
    const auto tinyRate = directory.path() / "tiny-rate.wav";
    writeFloatWav(tinyRate, 1, 1, twentyKilobytes);
    const auto manyChannels = directory.path() / "many-channels.wav";
    // A frame takes 4,000 bytes here, so the file still holds five whole frames.
    writeFloatWav(manyChannels, referenceSampleRate, 1'000, twentyKilobytes);
    const auto withSample = [&](const char* name, float sample) {
        // A copy, as plain auto drops the reference; the shared song stays intact. The bad value
        // sits halfway through, about 15 s in, so a check of the first buffer alone would miss it.
        auto song = referenceSong();
        song[song.size() / 2] = sample;
        const auto file = directory.path() / name;
        writeFloatWav(file, referenceSampleRate, 1, song);
        return file;
    };
    auto whisper = platform::excerpt(referenceSong(), 0, 10);
    // Full scale becomes 3.5e-5, just above one step of 16-bit audio (1 / 32768, about 3.05e-5).
    // The file is thus nearly silent without being all zeros.
    for (float& sample : whisper)
        sample *= 3.5e-5F;
    const auto silent = directory.path() / "silent.wav";
    writeFloatWav(silent, referenceSampleRate, 1, whisper);
    const auto notANumber = withSample("nan.wav", std::numeric_limits<float>::quiet_NaN());
    const auto infinite = withSample("inf.wav", -std::numeric_limits<float>::infinity());

    using enum AudioFileErrorCode;
    // A missing file and a folder count as unreadable; the others can be opened, but their content
    // is refused.
    const std::vector<std::pair<std::filesystem::path, AudioFileErrorCode>> cases = {
        {directory.path() / "missing.wav", unreadable},
        {directory.path(), unreadable},
        {text, undecodable},
        {hugeRate, undecodable},
        {tinyRate, undecodable},
        {manyChannels, undecodable},
        {notANumber, undecodable},
        {infinite, undecodable},
    };
    for (const auto& [file, code] : cases) {
        try {
            fingerprintAudioFile(file);
            // Reached only when nothing was thrown. The loop then goes on, so one run reports all
            // the files that were wrongly accepted.
            ADD_FAILURE() << file << " was accepted";
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.code(), code) << file << ": " << error.what();
        }
    }
    // Too short to be matched, which the catalogue decides; decoding them is no fault.
    const auto minimumItems = StreamingMatcher::Options{}.minimumItems;
    EXPECT_LT(fingerprintAudioFile(shortFile).fingerprint.size(), minimumItems);
    EXPECT_TRUE(fingerprintAudioFile(emptyFile).fingerprint.empty());
    // Silent, which the catalogue refuses too.
    EXPECT_TRUE(ReferenceFingerprinter::isSilent(fingerprintAudioFile(silent).fingerprint));
}

// The catalogue tool names this length as the shortest it takes, so it must be where the
// fingerprint reaches the matcher's minimum.
TEST_F(AudioFingerprintTest, TheShortestUsableRecordingIsAsLongAsTheFingerprinterSays) {
    const auto minimumItems = StreamingMatcher::Options{}.minimumItems;
    // The two files bracket the claimed length: 10 ms more has to reach the minimum and 150 ms
    // less has to miss it. The test therefore holds as long as the real threshold lies within that
    // span.
    const double shortest = Fingerprinter::secondsForItems(minimumItems);
    const auto justLongEnough = directory.path() / "long-enough.wav";
    writeAudioFile(justLongEnough, excerpt(referenceSong(), 0, shortest + 0.01), referenceSampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto tooShort = directory.path() / "too-short.wav";
    writeAudioFile(tooShort, excerpt(referenceSong(), 0, shortest - 0.15), referenceSampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    EXPECT_GE(fingerprintAudioFile(justLongEnough).fingerprint.size(), minimumItems);
    EXPECT_LT(fingerprintAudioFile(tooShort).fingerprint.size(), minimumItems);
}

} // namespace
} // namespace platform
