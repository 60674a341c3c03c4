/*
 * Builds the generated songs, their catalogue entries and one index over them when shared() is
 * first called; later calls return that same object. feedInBuffers converts audio to 16-bit
 * samples and passes it to a matcher piece by piece until a verdict comes.
 */
#include "platform/matching/testing/TestCatalog.h"

#include "platform/matching/testing/GeneratedSong.h"

namespace platform {

namespace {
// Catalogue songs use seeds 100 to 104, so small variants counted from here give other songs.
constexpr std::uint32_t firstUnrelatedSeed = 9000;
} // namespace

const TestCatalog& TestCatalog::shared() {
    static const TestCatalog catalog;
    return catalog;
}

TestCatalog::TestCatalog() {
    for (std::uint32_t number = 0; number < songCount; ++number) {
        songs_.push_back(generateSong(firstSeed + number, songSeconds, sampleRate));
        entries_.push_back(generatedEntry(firstSeed + number, songs_.back(), sampleRate));
    }
    index_ = std::make_shared<const CatalogIndex>(entries_);
}

std::string TestCatalog::identifier(std::size_t number) const {
    return entries_[number].item.identifier;
}

std::vector<float> TestCatalog::unrelatedSong(double seconds, std::uint32_t variant) {
    return generateSong(firstUnrelatedSeed + variant, seconds, sampleRate);
}

std::optional<MatchVerdict> feedInBuffers(StreamingMatcher& matcher, std::span<const float> audio,
                                          std::int64_t firstSample, double bufferSeconds) {
    const auto bufferLength = static_cast<std::size_t>(bufferSeconds * TestCatalog::sampleRate);
    const auto samples = toInt16(audio);
    // At 44,100 Hz, 0.1 s is 4,410 samples, so 10,000 samples go as 4,410, 4,410 and 1,180. A
    // buffer must hold at least one sample, or start would not advance.
    for (std::size_t start = 0; start < samples.size(); start += bufferLength) {
        const auto length = std::min(bufferLength, samples.size() - start);
        if (auto verdict = matcher.feed(std::span(samples).subspan(start, length), TestCatalog::sampleRate,
                                        firstSample + static_cast<std::int64_t>(start)))
            return verdict;
    }
    return std::nullopt;
}

} // namespace platform
