#pragma once

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/StreamingMatcher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Generated songs, made once per test run, and an index of all of them.
class TestCatalog {
public:
    static constexpr std::size_t songCount = 5;
    static constexpr double songSeconds = 30;
    static constexpr int sampleRate = 44100;
    // Song `number` is generated from this seed plus its number.
    static constexpr std::uint32_t firstSeed = 100;

    static const TestCatalog& shared();

    const std::vector<float>& song(std::size_t number) const { return songs_[number]; }
    std::string identifier(std::size_t number) const;
    const std::vector<CatalogEntry>& entries() const { return entries_; }
    std::shared_ptr<const CatalogIndex> index() const { return index_; }

    // A song of the same kind that is not in the catalogue.
    static std::vector<float> unrelatedSong(double seconds, std::uint32_t variant = 0);

private:
    TestCatalog();

    std::vector<std::vector<float>> songs_;
    std::vector<CatalogEntry> entries_;
    std::shared_ptr<const CatalogIndex> index_;
};

// Feeds `audio` in buffers of `bufferSeconds` with their times from `firstSample` on, and returns
// the verdict if one came.
std::optional<MatchVerdict> feedInBuffers(StreamingMatcher& matcher, std::span<const float> audio,
                                          std::int64_t firstSample = 0, double bufferSeconds = 0.1);

} // namespace platform
