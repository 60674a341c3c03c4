#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct AVTXContext;

namespace platform {

// Lowers steady background noise in audio before its fingerprint and landmarks are made. Noise
// flattens the pitch bands the fingerprinter compares, so that their differences, the bits of its
// sub-fingerprints, follow the noise instead of the music, and its peaks take the place of the
// music's. In the frequency bins of short frames, the noise is estimated as the minimum of the
// smoothed power over the last second and a half and over neighbouring frequencies (a held note is
// a peak a few bins wide, noise is broad), and a multiple of it is subtracted down to a floor. It works as
// the audio arrives: the output lags the input by at most one frame, and all of it together equals what one
// block gives.
class QueryConditioner {
public:
    struct Options {
        // The multiple of the noise estimate that is subtracted: the minimum over time and
        // frequency lies well below the noise's mean power.
        double noiseWeight = 4.5;
        // The lowest amplitude gain: subtracting down to zero would leave holes whose pitch bands
        // follow whatever is left.
        double gainFloor = 0.1;
    };

    explicit QueryConditioner(double sampleRate);
    QueryConditioner(double sampleRate, Options options);
    ~QueryConditioner();
    QueryConditioner(QueryConditioner&&) noexcept;
    QueryConditioner& operator=(QueryConditioner&&) noexcept;

    // The conditioned audio that is complete after `samples`, in order; what is held back comes
    // first in later calls.
    std::vector<std::int16_t> process(std::span<const std::int16_t> samples);
    // The audio still held, as if silence followed it: the output then has the input's length.
    std::vector<std::int16_t> finish();

    // Samples per analysis frame at `sampleRate`: a power of two of 30 to 60 ms.
    static std::size_t frameSize(double sampleRate);

private:
    struct TransformDeleter {
        void operator()(AVTXContext* context) const;
    };
    using Transform = std::unique_ptr<AVTXContext, TransformDeleter>;
    using TransformFunction = void (*)(AVTXContext*, void*, void*, std::ptrdiff_t);

    void processFrame(std::vector<std::int16_t>& out);
    void estimateNoise();
    void applyGains();

    Options options_;
    std::size_t frameSize_;
    std::size_t hop_;
    // The bins the fingerprinter hears, from the lowest frequency on; those above pass unchanged.
    std::size_t bins_;
    std::vector<float> window_;
    Transform forward_;
    Transform inverse_;
    TransformFunction forwardFunction_ = nullptr;
    TransformFunction inverseFunction_ = nullptr;

    std::vector<float> input_;
    std::size_t filled_;
    std::vector<float> frame_;
    // Interleaved real and imaginary parts of the frame's spectrum.
    std::vector<float> spectrum_;
    std::vector<float> overlap_;
    std::vector<float> power_;

    // Minimum statistics: the smoothed power, its minimum in the current sub-window and in each of
    // the last few, oldest first.
    std::vector<float> smoothedPower_;
    std::vector<float> currentMinimum_;
    std::vector<std::vector<float>> pastMinima_;
    std::size_t framesPerSubWindow_;
    std::size_t framesInSubWindow_ = 0;
    bool started_ = false;
    // Bins on either side over which the noise estimate takes the minimum.
    std::size_t spreadBins_;
    std::vector<float> minimumOverTime_;
    std::vector<float> noise_;

    std::size_t toDrop_;
    std::size_t samplesIn_ = 0;
    std::size_t samplesOut_ = 0;
};

} // namespace platform
