#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

struct AVTXContext;

namespace platform {

// A pair of spectral peaks: an anchor and a peak shortly after it, hashed from the anchor's band,
// the target's band relative to it and the frames between them. Such pairs survive noise that
// buries most of a spectrum, and a handful of them aligned at one time offset identify a recording.
struct Landmark {
    // `LandmarkFingerprinter::hashBits` bits.
    std::uint32_t hash = 0;
    // Frame of the anchor peak.
    std::uint32_t time = 0;

    friend bool operator==(const Landmark&, const Landmark&) = default;
};

// Landmarks of mono 16-bit audio, computed as the audio arrives. The audio is brought near 11 kHz,
// cut in frames of about 23 ms and read on a fixed grid of 21.5-Hz bands, so recordings at any
// sample rate give the same hashes. Peaks are the loudest points of their neighbourhood in time and
// frequency, which noise as loud as the music leaves in place where it buries the rest.
class LandmarkFingerprinter {
public:
    static constexpr std::size_t hashBits = 20;
    // The most peaks a reference keeps in each second of audio, the strongest of them.
    static constexpr std::size_t referencePeaksPerSecond = 15;
    // The targets each reference peak is paired with. Three rather than two find a third more of
    // four-second excerpts in a room with noise, for half as much again in the index.
    static constexpr std::size_t referenceTargets = 3;
    // Changes whenever the landmarks an import makes of a file would differ from those an earlier
    // version stored, so that the file is read again.
    static constexpr std::int64_t referenceFormat = 1;
    // Reference recordings are stored with few pairs per peak; a query pairs each peak with more
    // targets, so that the pairs of the reference are found among them although some peaks are lost.
    enum class Density { reference, query };

    LandmarkFingerprinter(int sampleRate, Density density);

    void feed(std::span<const std::int16_t> samples);
    // Processes what is still held back waiting for later frames; call at the end of a file.
    void finish();
    // The landmarks completed since the last call.
    std::vector<Landmark> takeLandmarks();

    static double frameSeconds();
    static std::vector<Landmark> landmarks(std::span<const std::int16_t> samples, int sampleRate,
                                           Density density);

    static std::uint32_t hashOf(std::size_t anchorBand, std::size_t targetBand, std::size_t frames);
    // The band of the anchor peak a hash was made from.
    static std::size_t anchorBandOf(std::uint32_t hash) { return hash >> 12 & 0xFF; }

private:
    struct TransformDeleter {
        void operator()(AVTXContext* context) const;
    };
    using Transform = std::unique_ptr<AVTXContext, TransformDeleter>;
    using TransformFunction = void (*)(AVTXContext*, void*, void*, std::ptrdiff_t);

    struct Peak {
        std::uint32_t frame;
        std::uint32_t band;
        float level = 0;
        // Targets paired with it so far.
        std::size_t paired = 0;
    };

    // The first sample of `frame` in the decimated audio.
    std::ptrdiff_t frameStart(std::size_t frame) const;
    void analyseFrame();
    void pickPeaks(bool final);
    void keepStrongest(bool final);
    void pairPeaks(bool final);

    std::size_t decimation_;
    std::size_t fanout_;
    // The strongest peaks of each stretch of `budgetFrames_` frames, as many as `peaksPerBudget_`,
    // are paired; the others are dropped.
    std::size_t budgetFrames_;
    std::size_t peaksPerBudget_;
    // A peak is the loudest band within this many frames and bands around it.
    std::size_t peakFrames_;
    std::size_t peakBands_;
    std::vector<float> lowPass_;
    std::vector<float> history_;
    std::size_t phase_ = 0;
    std::vector<float> frame_;
    std::size_t windowLength_;
    // In samples of the decimated audio; a fraction at rates that are no multiple of the grid's, where
    // frame k starts at the sample nearest k hops, so that frames keep to the grid's times.
    double hop_;
    double binPerBand_;
    std::vector<float> window_;
    Transform transform_;
    TransformFunction transformFunction_ = nullptr;
    std::vector<float> transformInput_;
    // Interleaved real and imaginary parts of the bins up to half the sample rate.
    std::vector<float> spectrum_;
    std::vector<float> mean_;
    // A band whose power falls from one frame to the next is decaying. In a room a loud sound's decay
    // lasts as long as the reverberation and, after a quieter passage, stays above its band's average
    // for a while, hiding the peaks of the music that follows within a peak's neighbourhood where the
    // recording's shorter decay hides none. So a query's decaying bands hide no peaks (and, falling,
    // hold none themselves); a reference's decay is the music's own.
    bool decayMasks_;
    // Power of each band in the frame before.
    std::vector<float> previousPower_;
    // Band levels of the recent frames, waiting for the frames after them to decide which are peaks.
    std::deque<std::vector<float>> levels_;
    std::size_t firstLevelFrame_ = 0;
    std::size_t frameCount_ = 0;
    std::size_t nextPeakFrame_ = 0;
    // Peaks of the second being heard, of which the strongest go on to be paired.
    std::vector<Peak> candidates_;
    // Frames before this one have all their peaks in peaks_.
    std::size_t pairableFrame_ = 0;
    std::vector<Peak> peaks_;
    std::vector<Landmark> landmarks_;
};

} // namespace platform
