#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct ChromaprintContextPrivate;

namespace platform {

// Chromaprint's raw fingerprint of mono 16-bit audio, computed as the audio arrives: one 32-bit
// sub-fingerprint per item (about 8 per second), each summarising the chroma of the audio around
// it. Chromaprint resamples to its own rate internally.
class Fingerprinter {
public:
    explicit Fingerprinter(int sampleRate);
    ~Fingerprinter();
    Fingerprinter(Fingerprinter&&) noexcept;
    Fingerprinter& operator=(Fingerprinter&&) noexcept;

    void feed(std::span<const std::int16_t> samples);
    // Processes what is still buffered; call at the end of a file, not of a live stream.
    void finish();
    // The sub-fingerprints completed since the last call.
    std::vector<std::uint32_t> takeItems();

    // The time one item advances by.
    static double itemSeconds();
    // The audio the first item needs: each item summarises this much audio, starting one item's time
    // after the audio of the item before.
    static double itemSpanSeconds();
    // The shortest audio that yields `items` items once finished.
    static double secondsForItems(std::size_t items);

    static std::vector<std::uint32_t> fingerprint(std::span<const std::int16_t> samples, int sampleRate);

private:
    struct ContextDeleter {
        void operator()(ChromaprintContextPrivate* context) const;
    };
    std::unique_ptr<ChromaprintContextPrivate, ContextDeleter> context_;
};

} // namespace platform
