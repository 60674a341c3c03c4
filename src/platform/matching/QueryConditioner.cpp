#include "platform/matching/QueryConditioner.h"

#include "platform/matching/SampleRounding.h"

extern "C" {
#include <libavutil/tx.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace platform {

namespace {

constexpr double frameSeconds = 0.03;
// Smoothing of the power whose minimum tracks the noise, per frame.
constexpr float powerSmoothing = 0.8F;
// The noise is the minimum over this many sub-windows of this length, about 1.5 s: longer than a
// held note usually lasts at one loudness, short enough to follow a change of noise.
constexpr std::size_t subWindows = 8;
constexpr double subWindowSeconds = 0.19;
// Noise is the minimum over this far up and down in frequency, wider than a note's peak.
constexpr double spreadHertz = 520;
// The fingerprinter works at 11,025 Hz and hears nothing above half of it; higher frequencies pass
// unchanged, which spares most of the work at common capture rates.
constexpr double highestHeardHertz = 11'025 / 2.0;

std::size_t heardBins(std::size_t frameSize, double sampleRate) {
    const auto highest = std::ceil(highestHeardHertz * static_cast<double>(frameSize) / sampleRate);
    return std::min(frameSize / 2, static_cast<std::size_t>(highest)) + 1;
}

// The minimum of `values` within `reach` of each index, in time linear in their number (van Herk
// and Gil-Werman: minima from the start and from the end of blocks as long as the window).
void minimumAround(std::span<const float> values, std::size_t reach, std::vector<float>& out) {
    const auto width = 2 * reach + 1;
    const auto count = values.size();
    std::vector<float> padded(count + 2 * reach, std::numeric_limits<float>::infinity());
    std::copy(values.begin(), values.end(), padded.begin() + static_cast<std::ptrdiff_t>(reach));
    std::vector<float> fromStart(padded.size());
    std::vector<float> fromEnd(padded.size());
    for (std::size_t index = 0; index < padded.size(); ++index)
        fromStart[index] = index % width == 0 ? padded[index] : std::min(fromStart[index - 1], padded[index]);
    for (std::size_t index = padded.size(); index-- > 0;)
        fromEnd[index] = index + 1 == padded.size() || (index + 1) % width == 0
                             ? padded[index]
                             : std::min(fromEnd[index + 1], padded[index]);
    out.resize(count);
    for (std::size_t index = 0; index < count; ++index)
        out[index] = std::min(fromEnd[index], fromStart[index + width - 1]);
}

} // namespace

void QueryConditioner::TransformDeleter::operator()(AVTXContext* context) const {
    av_tx_uninit(&context);
}

std::size_t QueryConditioner::frameSize(double sampleRate) {
    return std::bit_ceil(static_cast<std::size_t>(std::max(16.0, sampleRate * frameSeconds)));
}

QueryConditioner::QueryConditioner(double sampleRate) : QueryConditioner(sampleRate, Options{}) {}

QueryConditioner::QueryConditioner(double sampleRate, Options options)
    : options_(options), frameSize_(frameSize(sampleRate)), hop_(frameSize_ / 2),
      bins_(heardBins(frameSize_, sampleRate)), window_(frameSize_), input_(frameSize_, 0), filled_(hop_),
      frame_(frameSize_), spectrum_(frameSize_ + 2), overlap_(frameSize_, 0), power_(bins_),
      smoothedPower_(bins_), currentMinimum_(bins_),
      framesPerSubWindow_(std::max<std::size_t>(
          1,
          static_cast<std::size_t>(std::lround(subWindowSeconds * sampleRate / static_cast<double>(hop_))))),
      spreadBins_(
          static_cast<std::size_t>(std::lround(spreadHertz * static_cast<double>(frameSize_) / sampleRate))),
      // The first half frame is of the silence before the audio.
      toDrop_(hop_) {
    // The square root of a periodic Hann window, applied before and after: at half-frame hops the
    // product sums to one, so unchanged spectra give back the audio.
    for (std::size_t index = 0; index < frameSize_; ++index)
        window_[index] = static_cast<float>(
            std::sin(std::numbers::pi * static_cast<double>(index) / static_cast<double>(frameSize_)));

    const auto make = [&](int inverse, float scale, TransformFunction& function) {
        AVTXContext* context = nullptr;
        if (av_tx_init(&context, &function, AV_TX_FLOAT_RDFT, inverse, static_cast<int>(frameSize_), &scale,
                       AV_TX_UNALIGNED) < 0)
            throw std::runtime_error("cannot set up the spectrum of the audio");
        return Transform(context);
    };
    forward_ = make(0, 1.0F, forwardFunction_);
    inverse_ = make(1, 1.0F / static_cast<float>(frameSize_), inverseFunction_);
}

QueryConditioner::~QueryConditioner() = default;
QueryConditioner::QueryConditioner(QueryConditioner&&) noexcept = default;
QueryConditioner& QueryConditioner::operator=(QueryConditioner&&) noexcept = default;

std::vector<std::int16_t> QueryConditioner::process(std::span<const std::int16_t> samples) {
    std::vector<std::int16_t> out;
    out.reserve(samples.size() + hop_);
    samplesIn_ += samples.size();
    while (!samples.empty()) {
        const auto taken = std::min(samples.size(), frameSize_ - filled_);
        std::copy_n(samples.begin(), taken, input_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += taken;
        samples = samples.subspan(taken);
        if (filled_ == frameSize_) processFrame(out);
    }
    return out;
}

std::vector<std::int16_t> QueryConditioner::finish() {
    std::vector<std::int16_t> out;
    while (samplesOut_ < samplesIn_) {
        std::fill(input_.begin() + static_cast<std::ptrdiff_t>(filled_), input_.end(), 0.0F);
        processFrame(out);
    }
    out.resize(out.size() - (samplesOut_ - samplesIn_));
    samplesOut_ = samplesIn_;
    return out;
}

void QueryConditioner::processFrame(std::vector<std::int16_t>& out) {
    for (std::size_t index = 0; index < frameSize_; ++index)
        frame_[index] = input_[index] * window_[index];
    forwardFunction_(forward_.get(), spectrum_.data(), frame_.data(), sizeof(float));
    estimateNoise();
    applyGains();
    inverseFunction_(inverse_.get(), frame_.data(), spectrum_.data(), 2 * sizeof(float));
    for (std::size_t index = 0; index < frameSize_; ++index)
        overlap_[index] += frame_[index] * window_[index];

    const auto dropped = std::min(toDrop_, hop_);
    toDrop_ -= dropped;
    const auto start = out.size();
    out.resize(start + hop_ - dropped);
    for (std::size_t index = dropped; index < hop_; ++index)
        out[start + index - dropped] = roundedSample(overlap_[index]);
    samplesOut_ += hop_ - dropped;

    const auto hop = static_cast<std::ptrdiff_t>(hop_);
    std::copy(overlap_.begin() + hop, overlap_.end(), overlap_.begin());
    std::fill(overlap_.end() - hop, overlap_.end(), 0.0F);
    std::copy(input_.begin() + hop, input_.end(), input_.begin());
    filled_ = frameSize_ - hop_;
}

void QueryConditioner::estimateNoise() {
    for (std::size_t bin = 0; bin < bins_; ++bin) {
        const float real = spectrum_[2 * bin];
        const float imaginary = spectrum_[2 * bin + 1];
        power_[bin] = real * real + imaginary * imaginary;
        smoothedPower_[bin] = started_
                                  ? powerSmoothing * smoothedPower_[bin] + (1 - powerSmoothing) * power_[bin]
                                  : power_[bin];
        currentMinimum_[bin] = framesInSubWindow_ == 0 ? smoothedPower_[bin]
                                                       : std::min(currentMinimum_[bin], smoothedPower_[bin]);
    }
    started_ = true;

    minimumOverTime_ = currentMinimum_;
    for (const auto& minima : pastMinima_)
        for (std::size_t bin = 0; bin < bins_; ++bin)
            minimumOverTime_[bin] = std::min(minimumOverTime_[bin], minima[bin]);
    minimumAround(minimumOverTime_, spreadBins_, noise_);

    if (++framesInSubWindow_ == framesPerSubWindow_) {
        pastMinima_.push_back(currentMinimum_);
        if (pastMinima_.size() > subWindows) pastMinima_.erase(pastMinima_.begin());
        framesInSubWindow_ = 0;
    }
}

void QueryConditioner::applyGains() {
    const auto weight = static_cast<float>(options_.noiseWeight);
    const auto floor = static_cast<float>(options_.gainFloor * options_.gainFloor);
    for (std::size_t bin = 0; bin < bins_; ++bin) {
        if (!(power_[bin] > 0)) continue;
        const float gain = std::sqrt(std::max(floor, 1 - weight * noise_[bin] / power_[bin]));
        spectrum_[2 * bin] *= gain;
        spectrum_[2 * bin + 1] *= gain;
    }
}

} // namespace platform
