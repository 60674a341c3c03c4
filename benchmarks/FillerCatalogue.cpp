/*
 * Pads a catalogue with synthetic tracks up to a wanted size and builds an index over the result.
 * A few generated songs are fingerprinted once and kept in function-local statics; each filler
 * track is a stretch of one of them, changed by a bit mask on its sub-fingerprints and a
 * permutation of its landmark hashes. The track's random draws share one generator seeded by the
 * track count, so their order is part of the result.
 */
#include "FillerCatalogue.h"

#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkFingerprinter.h"
#include "platform/matching/testing/GeneratedSong.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>

namespace platform {

namespace {

// Chromaprint works at 11,025 Hz, so the filler songs are made at that rate.
constexpr std::size_t fillerSongCount = 16;
constexpr double fillerSongSeconds = 300;
constexpr int fillerSampleRate = 11'025;
constexpr std::uint32_t firstFillerSeed = 50'000;
constexpr double shortestTrackSeconds = 150;
constexpr double longestTrackSeconds = 300;

// Shuffling the 32 bit positions and taking the first 16 sets exactly 16 distinct bits. A masked
// item thus differs from its source in half its bits, while distances between items of one track
// stay as they were.
std::uint32_t maskOfSixteenBits(std::mt19937& random) {
    std::array<int, 32> bits{};
    std::iota(bits.begin(), bits.end(), 0);
    std::shuffle(bits.begin(), bits.end(), random);
    std::uint32_t mask = 0;
    for (std::size_t index = 0; index < 16; ++index)
        mask |= 1U << bits[index];
    return mask;
}

const std::vector<std::vector<std::uint32_t>>& fillerSongs() {
    static const auto songs = [] {
        std::vector<std::vector<std::uint32_t>> fingerprints;
        for (std::uint32_t number = 0; number < fillerSongCount; ++number) {
            const auto song = generateSong(firstFillerSeed + number, fillerSongSeconds, fillerSampleRate);
            fingerprints.push_back(Fingerprinter::fingerprint(toInt16(song), fillerSampleRate));
        }
        return fingerprints;
    }();
    return songs;
}

// The seeds, length and rate must match those of fillerSongs(), so that both lists hold the same
// song at the same position.
const std::vector<std::vector<Landmark>>& fillerLandmarks() {
    static const auto songs = [] {
        std::vector<std::vector<Landmark>> landmarks;
        for (std::uint32_t number = 0; number < fillerSongCount; ++number) {
            const auto song = generateSong(firstFillerSeed + number, fillerSongSeconds, fillerSampleRate);
            landmarks.push_back(LandmarkFingerprinter::landmarks(toInt16(song), fillerSampleRate,
                                                                 LandmarkFingerprinter::Density::reference));
        }
        return landmarks;
    }();
    return songs;
}

// The landmarks of a filler track: those of `frames` frames of a filler song from `first` on, with
// their hashes permuted by an odd multiplier and an addend drawn per track. Taken from `squeeze` times
// as many frames of the song, brought into the track's frames, the track holds that many times as many.
std::vector<Landmark> fillerTrackLandmarks(std::size_t number, std::size_t firstItem, std::size_t items,
                                           double squeeze, std::mt19937& random) {
    const auto& source = fillerLandmarks()[number % fillerSongCount];
    const double framesPerItem = Fingerprinter::itemSeconds() / LandmarkFingerprinter::frameSeconds();
    const auto songFrames =
        static_cast<std::uint32_t>(fillerSongSeconds / LandmarkFingerprinter::frameSeconds());
    const auto first = static_cast<std::uint32_t>(static_cast<double>(firstItem) * framesPerItem);
    const auto trackFrames = static_cast<std::uint32_t>(static_cast<double>(items) * framesPerItem);
    const auto frameCount = static_cast<std::uint32_t>(trackFrames * squeeze);
    // An odd multiplier is invertible modulo a power of two, so different hashes stay different
    // under hashMask and equal ones stay equal.
    const auto multiplier = static_cast<std::uint32_t>(random()) | 1U;
    const auto addend = static_cast<std::uint32_t>(random());
    constexpr std::uint32_t hashMask = (1U << LandmarkFingerprinter::hashBits) - 1;
    std::vector<Landmark> landmarks;
    // The song repeats end to end when the stretch runs past its last frame. With 1,000 song
    // frames, first 800, frameCount 500 and squeeze 1, lap 0 gives times 800 to 999 and lap 1
    // gives 1,000 to 1,299.
    for (std::uint32_t lap = 0; lap * songFrames < first + frameCount; ++lap)
        for (const auto& landmark : source) {
            const auto time = landmark.time + lap * songFrames;
            // Earlier landmarks must go before the subtraction below, which is unsigned and would
            // wrap to a huge time.
            if (time < first) continue;
            // With squeeze 2, a landmark 500 frames past first lands on track frame 250.
            const auto trackTime = static_cast<std::uint32_t>(static_cast<double>(time - first) / squeeze);
            if (trackTime >= trackFrames) continue;
            landmarks.push_back({(landmark.hash * multiplier + addend) & hashMask, trackTime});
        }
    return landmarks;
}

// Landmarks per frame of the filler songs.
double fillerLandmarksPerFrame() {
    double landmarks = 0;
    for (const auto& song : fillerLandmarks())
        landmarks += static_cast<double>(song.size());
    return landmarks / (fillerSongCount * fillerSongSeconds / LandmarkFingerprinter::frameSeconds());
}

} // namespace

std::shared_ptr<const CatalogIndex> filledIndex(std::vector<CatalogEntry> entries, std::size_t trackCount,
                                                std::optional<double> landmarksPerFrame) {
    std::mt19937 random(static_cast<std::uint32_t>(trackCount));
    // If the filler songs held 3 landmarks per frame, asking for 6 would give squeeze 2; with no
    // density asked for, 1.0 keeps their own.
    const auto squeeze = landmarksPerFrame ? *landmarksPerFrame / fillerLandmarksPerFrame() : 1.0;
    std::uniform_int_distribution<std::size_t> length(
        static_cast<std::size_t>(shortestTrackSeconds / Fingerprinter::itemSeconds()),
        static_cast<std::size_t>(longestTrackSeconds / Fingerprinter::itemSeconds()));
    const auto& filler = fillerSongs();
    // The caller's entries stay at the front and filler numbers go on from there; with trackCount
    // or more entries given, no filler is added.
    for (std::size_t number = entries.size(); number < trackCount; ++number) {
        const auto& source = filler[number % filler.size()];
        const auto first = std::uniform_int_distribution<std::size_t>(0, source.size() - 1)(random);
        const auto mask = maskOfSixteenBits(random);
        CatalogEntry entry;
        entry.item.identifier = "filler-" + std::to_string(number);
        entry.item.title = entry.item.identifier;
        entry.item.artist = "Filler";
        entry.fingerprint.resize(length(random));
        for (std::size_t item = 0; item < entry.fingerprint.size(); ++item)
            entry.fingerprint[item] = source[(first + item) % source.size()] ^ mask;
        entry.landmarks = fillerTrackLandmarks(number, first, entry.fingerprint.size(), squeeze, random);
        entries.push_back(std::move(entry));
    }
    return std::make_shared<const CatalogIndex>(std::move(entries));
}

} // namespace platform
