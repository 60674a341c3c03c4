/*
 * Checks that near-silent audio is marked in a reference and that noise then finds no match there.
 * Both tests use the same generated song with a long tail of dither: one compares its items with
 * those of the plain fingerprinter, the other puts it in a catalogue and plays white noise to the
 * matcher.
 */
#include "platform/matching/ReferenceFingerprinter.h"

#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/TestCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace platform {
namespace {

constexpr int rate = TestCatalog::sampleRate;

std::vector<float> whiteNoise(double seconds, double deviation, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> sample(0, static_cast<float>(deviation));
    std::vector<float> noise(static_cast<std::size_t>(seconds * rate));
    for (float& value : noise)
        value = sample(random);
    return noise;
}

// A song that fades out into a long stretch of dither (noise near -90 dBFS), as a recording's end
// often does.
std::vector<float> songFadingIntoDither() {
    // The fade scales the last two seconds in place, from full gain down to nearly zero, so the
    // music runs into the dither without a step.
    auto audio = TestCatalog::unrelatedSong(14, 3);
    const auto fade = static_cast<std::size_t>(2 * rate);
    for (std::size_t index = 0; index < fade; ++index)
        audio[audio.size() - fade + index] *= 1.0F - static_cast<float>(index) / static_cast<float>(fade);
    const auto dither = whiteNoise(20, 3e-5, 2);
    audio.insert(audio.end(), dither.begin(), dither.end());
    return audio;
}

TEST(ReferenceFingerprinterTest, MarksTheItemsOfNearSilentAudioAndKeepsTheRest) {
    const auto audio = songFadingIntoDither();
    const auto plain = Fingerprinter::fingerprint(toInt16(audio), rate);

    const auto reference = ReferenceFingerprinter::fingerprint(toInt16(audio), rate);

    ASSERT_EQ(reference.size(), plain.size());
    const auto musicItems = static_cast<std::size_t>(12 / Fingerprinter::itemSeconds());
    // Counting 16 s back from the end stays within the 20 s of dither; items around the
    // transition, which hear both, are left unchecked.
    const auto ditherItems = static_cast<std::size_t>(16 / Fingerprinter::itemSeconds());
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + musicItems, plain.begin()));
    EXPECT_TRUE(std::all_of(reference.end() - ditherItems, reference.end(),
                            [](std::uint32_t item) { return item == ReferenceFingerprinter::silentItem; }));
    EXPECT_FALSE(ReferenceFingerprinter::isSilent(reference));
    EXPECT_TRUE(ReferenceFingerprinter::isSilent(
        ReferenceFingerprinter::fingerprint(toInt16(excerpt(audio, 16, 20)), rate)));
}

TEST(ReferenceFingerprinterTest, NoiseMatchesNoTrackThatEndsInDither) {
    auto entries = TestCatalog::shared().entries();
    entries.push_back(generatedEntry(7, songFadingIntoDither()));
    const auto index = std::make_shared<const CatalogIndex>(std::move(entries));
    // Music drowned by noise in a room fingerprints as noise does, whatever the noise's level.
    for (const double deviation : {0.1, 0.002}) {
        StreamingMatcher matcher(index);

        const auto verdict = feedInBuffers(matcher, whiteNoise(13, deviation, 9));

        // No verdict would mean that the matcher is still listening; a verdict without a media
        // item means that it gave up. The assertion also guards the dereference below.
        ASSERT_TRUE(verdict) << deviation;
        EXPECT_FALSE(verdict->mediaItem) << deviation;
    }
}

} // namespace
} // namespace platform
