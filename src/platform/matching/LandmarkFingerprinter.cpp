#include "platform/matching/LandmarkFingerprinter.h"

extern "C" {
#include <libavutil/tx.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

// The analysis grid: 512-sample frames at 11,025 Hz, advancing by half a frame.
constexpr double gridRate = 11'025;
constexpr double gridFrameSamples = 512;
constexpr double gridHopSamples = 256;
constexpr std::size_t bandCount = 256;
// Peaks are looked for from about 86 Hz to 5.2 kHz.
constexpr std::size_t lowestBand = 4;
constexpr std::size_t highestBand = 241;

// A reference's peak is the loudest band within this many frames (140 ms) and bands (260 Hz)
// around it, and at least as loud as the band was on average over the last second. Loud peaks are
// the ones that stay above noise; a reverberant tail falls from the peak that made it and makes few
// new ones.
constexpr std::size_t referencePeakFrames = 6;
constexpr std::size_t referencePeakBands = 12;
// A query's peak need only be the loudest within half that reach: in noise a louder patch of noise
// within a reference peak's reach would take its place, while the query's extra peaks cost only
// chance votes, which the evidence counts against. Measured on the benchmark's live sessions in pink
// noise at 0 dB in a room: half the reach with twelve targets a peak finds the right offset with 12
// votes at 8 s where the reference's reach with six finds 7, on the tuning set and the checking set
// alike, for seven times the landmarks.
constexpr std::size_t queryPeakFrames = 3;
constexpr std::size_t queryPeakBands = 6;
constexpr float meanWeight = 1.0F / 43.0F;
// Below this a band holds no peak: digital silence and the quietest dither.
constexpr float quietestPeakDecibels = -100.0F;

// A target lies up to this many frames after its anchor (1.5 s) and within this many bands.
constexpr std::size_t pairFrames = 63;
constexpr std::ptrdiff_t pairBands = 31;
// A reference keeps the strongest peaks of each second (43 frames) of audio: they are the ones a
// room and noise leave in place most often, and their number bounds what a track costs the index.
constexpr std::size_t referenceBudgetFrames = 43;
constexpr std::size_t queryFanout = 12;
// A query keeps the strongest of its peaks too, 11 in each 10 frames (47 a second of the 80 or so it
// finds): every landmark costs a lookup the postings of its hash, and the weakest peaks are the ones
// a reference, keeping 15 a second, least often holds. Measured on the tuning set's live sessions at
// 48 kHz against keeping them all: 2.2 times fewer votes (1.35 M to 0.61 M for an 8-s query at
// 20,000 songs); found within 8 / 12 s in pink noise 0 dB + room 80.0 / 93.3 % before, 81.1 / 95.6
// after, at -5 dB 35.6 / 74.4 and 38.9 / 76.7, with voices 31.1 / 60.0 and 30.0 / 60.0; clean and
// room alike. Fewer let uncatalogued music through: keeping 9 named a catalogued item for two
// sessions at 16 kHz, keeping 7 for one at 48 kHz. The strongest are chosen in stretches of a quarter
// second: chosen by the second, as a reference's are, they reach a lookup up to a second later, and
// clean queries answered at 3.5 s instead of 2.
constexpr std::size_t queryBudgetFrames = 10;
constexpr std::size_t queryPeaksPerBudget = 11;

constexpr std::size_t lowPassTapsPerStep = 8;

std::vector<float> lowPassFilter(std::size_t decimation) {
    if (decimation == 1) return {1.0F};
    const auto taps = lowPassTapsPerStep * decimation + 1;
    const double cutoff = 0.45 / static_cast<double>(decimation);
    const double middle = static_cast<double>(taps - 1) / 2;
    std::vector<float> filter(taps);
    double sum = 0;
    for (std::size_t tap = 0; tap < taps; ++tap) {
        const double x = static_cast<double>(tap) - middle;
        const double sinc =
            x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(tap) /
                                                 static_cast<double>(taps - 1));
        filter[tap] = static_cast<float>(sinc * hann);
        sum += sinc * hann;
    }
    for (auto& tap : filter)
        tap = static_cast<float>(tap / sum);
    return filter;
}

} // namespace

LandmarkFingerprinter::LandmarkFingerprinter(int sampleRate, Density density)
    : decimation_(std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate / gridRate))),
      fanout_(density == Density::reference ? referenceTargets : queryFanout),
      budgetFrames_(density == Density::reference ? referenceBudgetFrames : queryBudgetFrames),
      peaksPerBudget_(density == Density::reference ? referencePeaksPerSecond : queryPeaksPerBudget),
      peakFrames_(density == Density::reference ? referencePeakFrames : queryPeakFrames),
      peakBands_(density == Density::reference ? referencePeakBands : queryPeakBands),
      lowPass_(lowPassFilter(decimation_)), decayMasks_(density == Density::reference) {
    const double rate = sampleRate / static_cast<double>(decimation_);
    windowLength_ = static_cast<std::size_t>(std::lround(rate * gridFrameSamples / gridRate));
    hop_ = rate * gridHopSamples / gridRate;
    const auto size = std::bit_ceil(windowLength_);
    binPerBand_ = (gridRate / gridFrameSamples) / (rate / static_cast<double>(size));
    window_.resize(windowLength_);
    double windowSum = 0;
    for (std::size_t sample = 0; sample < windowLength_; ++sample) {
        window_[sample] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(sample) /
                                                    static_cast<double>(windowLength_)));
        windowSum += window_[sample];
    }
    for (auto& weight : window_)
        weight = static_cast<float>(weight / windowSum);
    transformInput_.assign(size, 0.0F);
    spectrum_.resize(size + 2);
    AVTXContext* context = nullptr;
    const float scale = 1.0F;
    if (av_tx_init(&context, &transformFunction_, AV_TX_FLOAT_RDFT, 0, static_cast<int>(size), &scale,
                   AV_TX_UNALIGNED) < 0)
        throw std::runtime_error("cannot set up the spectrum of the audio");
    transform_.reset(context);
    mean_.assign(bandCount, 0.0F);
    previousPower_.assign(bandCount, 0.0F);
}

double LandmarkFingerprinter::frameSeconds() {
    return gridHopSamples / gridRate;
}

std::uint32_t LandmarkFingerprinter::hashOf(std::size_t anchorBand, std::size_t targetBand,
                                            std::size_t frames) {
    const auto bandStep = static_cast<std::ptrdiff_t>(targetBand) - static_cast<std::ptrdiff_t>(anchorBand);
    return static_cast<std::uint32_t>(
        (anchorBand & 0xFF) << 12 | static_cast<std::size_t>((bandStep + 32) & 0x3F) << 6 | (frames & 0x3F));
}

void LandmarkFingerprinter::feed(std::span<const std::int16_t> samples) {
    const auto taps = lowPass_.size();
    for (const auto sample : samples) {
        history_.push_back(static_cast<float>(sample) / 32768.0F);
        if (++phase_ < decimation_) continue;
        phase_ = 0;
        if (history_.size() < taps) continue;
        const auto* last = history_.data() + history_.size() - taps;
        float value = 0;
        for (std::size_t tap = 0; tap < taps; ++tap)
            value += lowPass_[tap] * last[tap];
        frame_.push_back(value);
        if (history_.size() > 8 * taps + 4096)
            history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(taps));
        if (frame_.size() >= windowLength_) {
            analyseFrame();
            frame_.erase(frame_.begin(),
                         frame_.begin() + (frameStart(frameCount_) - frameStart(frameCount_ - 1)));
        }
    }
    pickPeaks(false);
    keepStrongest(false);
    pairPeaks(false);
}

std::ptrdiff_t LandmarkFingerprinter::frameStart(std::size_t frame) const {
    return static_cast<std::ptrdiff_t>(std::llround(static_cast<double>(frame) * hop_));
}

void LandmarkFingerprinter::finish() {
    pickPeaks(true);
    keepStrongest(true);
    pairPeaks(true);
}

std::vector<Landmark> LandmarkFingerprinter::takeLandmarks() {
    return std::exchange(landmarks_, {});
}

void LandmarkFingerprinter::analyseFrame() {
    const auto size = transformInput_.size();
    for (std::size_t sample = 0; sample < windowLength_; ++sample)
        transformInput_[sample] = frame_[sample] * window_[sample];
    transformFunction_(transform_.get(), spectrum_.data(), transformInput_.data(), sizeof(float));
    const auto binPower = [&](std::size_t bin) {
        return spectrum_[2 * bin] * spectrum_[2 * bin] + spectrum_[2 * bin + 1] * spectrum_[2 * bin + 1];
    };
    std::vector<float> powers(bandCount, 0);
    for (std::size_t band = 0; band < bandCount; ++band) {
        const double bin = static_cast<double>(band) * binPerBand_;
        const auto lower = static_cast<std::size_t>(bin);
        const auto fraction = static_cast<float>(bin - static_cast<double>(lower));
        powers[band] = (1 - fraction) * binPower(lower) + fraction * binPower(std::min(lower + 1, size / 2));
    }
    std::vector<float> levels(bandCount, quietestPeakDecibels);
    const bool first = frameCount_ == 0;
    for (std::size_t band = 0; band < bandCount; ++band) {
        // Neighbouring bands share in each band's power, which steadies the levels of noise.
        const float power = 0.5F * powers[band] + 0.25F * (powers[band == 0 ? 0 : band - 1] +
                                                           powers[std::min(band + 1, bandCount - 1)]);
        if (first) mean_[band] = power;
        const bool decaying = power < previousPower_[band];
        if (power >= mean_[band] && (decayMasks_ || !decaying))
            levels[band] = std::max(quietestPeakDecibels, 10.0F * std::log10(power + 1e-12F));
        mean_[band] += meanWeight * (power - mean_[band]);
        previousPower_[band] = power;
    }
    levels_.push_back(std::move(levels));
    ++frameCount_;
}

void LandmarkFingerprinter::pickPeaks(bool final) {
    // A frame is decided once the frames after it that could hold a louder band are in; levels_
    // keeps the frames before it that could too.
    while (nextPeakFrame_ < frameCount_ && (final || nextPeakFrame_ + peakFrames_ < frameCount_)) {
        const auto frame = nextPeakFrame_++;
        const auto first = std::max<std::size_t>(frame, firstLevelFrame_ + peakFrames_) - peakFrames_;
        const auto last = std::min<std::size_t>(frame + peakFrames_, frameCount_ - 1);
        const auto& level = levels_[frame - firstLevelFrame_];
        for (std::size_t band = lowestBand; band < highestBand; ++band) {
            const auto value = level[band];
            if (value <= quietestPeakDecibels || value < level[band - 1] || value < level[band + 1]) continue;
            const auto louderNear = [&](std::size_t other) {
                const auto& otherLevels = levels_[other - firstLevelFrame_];
                const auto lowest = band - std::min(band, peakBands_);
                const auto highest = std::min(band + peakBands_, bandCount - 1);
                return std::any_of(otherLevels.begin() + static_cast<std::ptrdiff_t>(lowest),
                                   otherLevels.begin() + static_cast<std::ptrdiff_t>(highest) + 1,
                                   [&](float otherLevel) { return otherLevel > value; });
            };
            // Its own frame rejects most candidates.
            bool largest = !louderNear(frame);
            for (auto other = first; other <= last && largest; ++other)
                largest = other == frame || !louderNear(other);
            if (largest)
                candidates_.push_back(
                    {static_cast<std::uint32_t>(frame), static_cast<std::uint32_t>(band), value});
        }
        while (firstLevelFrame_ + peakFrames_ < nextPeakFrame_) {
            levels_.pop_front();
            ++firstLevelFrame_;
        }
    }
}

void LandmarkFingerprinter::keepStrongest(bool final) {
    // A stretch is settled once every frame of it has been looked at for peaks.
    while (pairableFrame_ + budgetFrames_ <= nextPeakFrame_ || (final && pairableFrame_ < nextPeakFrame_)) {
        const auto end = pairableFrame_ + budgetFrames_;
        const auto stretch = std::partition(candidates_.begin(), candidates_.end(),
                                            [&](const Peak& peak) { return peak.frame < end; });
        std::vector<Peak> strongest(candidates_.begin(), stretch);
        candidates_.erase(candidates_.begin(), stretch);
        if (strongest.size() > peaksPerBudget_) {
            std::nth_element(strongest.begin(),
                             strongest.begin() + static_cast<std::ptrdiff_t>(peaksPerBudget_),
                             strongest.end(), [](const Peak& a, const Peak& b) { return a.level > b.level; });
            strongest.resize(peaksPerBudget_);
        }
        std::sort(strongest.begin(), strongest.end(), [](const Peak& a, const Peak& b) {
            return std::pair(a.frame, a.band) < std::pair(b.frame, b.band);
        });
        peaks_.insert(peaks_.end(), strongest.begin(), strongest.end());
        pairableFrame_ = std::min(end, nextPeakFrame_);
    }
}

void LandmarkFingerprinter::pairPeaks(bool final) {
    // Targets are taken nearest first, so each pair is final as soon as its target is decided and
    // goes out then; an anchor is done once it has all its targets or no later peak could be one.
    std::size_t done = 0;
    for (std::size_t anchor = 0; anchor < peaks_.size(); ++anchor) {
        auto& from = peaks_[anchor];
        std::size_t found = 0;
        for (auto target = anchor + 1; target < peaks_.size() && found < fanout_; ++target) {
            const auto& to = peaks_[target];
            if (to.frame == from.frame) continue;
            if (to.frame > from.frame + pairFrames) break;
            const auto step = static_cast<std::ptrdiff_t>(to.band) - static_cast<std::ptrdiff_t>(from.band);
            if (step < -pairBands || step > pairBands) continue;
            if (found++ >= from.paired)
                landmarks_.push_back({hashOf(from.band, to.band, to.frame - from.frame), from.frame});
        }
        from.paired = found;
        const bool settled = final || found == fanout_ || from.frame + pairFrames < pairableFrame_;
        if (settled && done == anchor) ++done;
    }
    peaks_.erase(peaks_.begin(), peaks_.begin() + static_cast<std::ptrdiff_t>(done));
}

void LandmarkFingerprinter::TransformDeleter::operator()(AVTXContext* context) const {
    av_tx_uninit(&context);
}

std::vector<Landmark> LandmarkFingerprinter::landmarks(std::span<const std::int16_t> samples, int sampleRate,
                                                       Density density) {
    LandmarkFingerprinter fingerprinter(sampleRate, density);
    fingerprinter.feed(samples);
    fingerprinter.finish();
    return fingerprinter.takeLandmarks();
}

} // namespace platform
