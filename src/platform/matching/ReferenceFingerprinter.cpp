/*
 * Turns a recording into catalogue items and landmarks, using block energies to tell near-silent
 * parts from the rest. Feeding passes the same samples to both fingerprinters and sums their
 * squares; finishing flushes both, then applies the sums to their results. Landmarks can be taken
 * only after that. The sums are not reset, so one object serves one recording.
 */
#include "platform/matching/ReferenceFingerprinter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

ReferenceFingerprinter::ReferenceFingerprinter(int sampleRate)
    : fingerprinter_(sampleRate),
      landmarkFingerprinter_(sampleRate, LandmarkFingerprinter::Density::reference),
      blockSamples_(std::max<std::size_t>(
          1, static_cast<std::size_t>(std::lround(Fingerprinter::itemSeconds() * sampleRate)))) {}

void ReferenceFingerprinter::feed(std::span<const std::int16_t> samples) {
    fingerprinter_.feed(samples);
    landmarkFingerprinter_.feed(samples);
    for (const auto sample : samples) {
        // A block opens only when a sample needs it, and stays open across calls, so block borders
        // do not depend on how the audio was cut up.
        if (blockEnergies_.empty() || samplesInLastBlock_ == blockSamples_) {
            blockEnergies_.push_back(0);
            samplesInLastBlock_ = 0;
        }
        blockEnergies_.back() += static_cast<double>(sample) * sample;
        ++samplesInLastBlock_;
    }
}

std::vector<std::uint32_t> ReferenceFingerprinter::finish() {
    fingerprinter_.finish();
    auto items = fingerprinter_.takeItems();
    const auto spanBlocks =
        static_cast<std::size_t>(std::ceil(Fingerprinter::itemSpanSeconds() / Fingerprinter::itemSeconds()));
    // The sum of squares of a full block exactly at the level, about 1,074 per sample; comparing
    // sums spares a square root.
    const double silentEnergy = silenceLevel * silenceLevel * static_cast<double>(blockSamples_);
    // Item k summarises the audio of blocks k to k + spanBlocks.
    for (std::size_t item = 0; item < items.size(); ++item) {
        const auto first = std::min(item, blockEnergies_.size());
        const auto last = std::min(item + spanBlocks, blockEnergies_.size());
        double energy = 0;
        for (auto block = first; block < last; ++block)
            energy += blockEnergies_[block];
        // An item past the last block has first equal to last, and 0 < 0 is false, so it is kept.
        if (energy < silentEnergy * static_cast<double>(last - first)) items[item] = silentItem;
    }
    landmarkFingerprinter_.finish();
    landmarks_ = landmarkFingerprinter_.takeLandmarks();
    const double blocksPerFrame = LandmarkFingerprinter::frameSeconds() / Fingerprinter::itemSeconds();
    std::erase_if(landmarks_, [&](const Landmark& landmark) {
        // Landmark times count frames, hence the conversion to a block number, rounded down.
        const auto block = static_cast<std::size_t>(landmark.time * blocksPerFrame);
        return block >= blockEnergies_.size() || blockEnergies_[block] < silentEnergy;
    });
    return items;
}

std::vector<Landmark> ReferenceFingerprinter::takeLandmarks() {
    return std::exchange(landmarks_, {});
}

std::vector<std::uint32_t> ReferenceFingerprinter::fingerprint(std::span<const std::int16_t> samples,
                                                               int sampleRate) {
    ReferenceFingerprinter fingerprinter(sampleRate);
    fingerprinter.feed(samples);
    return fingerprinter.finish();
}

// An empty fingerprint counts as silent too, as all_of holds for no items.
bool ReferenceFingerprinter::isSilent(std::span<const std::uint32_t> fingerprint) {
    return std::ranges::all_of(fingerprint, [](std::uint32_t item) { return item == silentItem; });
}

} // namespace platform
