/*
 * Wraps a Chromaprint context so that mono samples go in through feed and finished
 * sub-fingerprints come out through takeItems, with finish flushing the rest at the end. The
 * static fingerprint runs that sequence once over a whole buffer. The timing functions measure the
 * library itself instead of relying on fixed constants, and keep their results for later calls.
 */
#include "platform/matching/Fingerprinter.h"

#include <chromaprint.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace platform {

void Fingerprinter::ContextDeleter::operator()(ChromaprintContextPrivate* context) const {
    chromaprint_free(context);
}

// The 1 is the channel count. If starting fails, the exception leaves after context_ was built, so
// the context is still freed.
Fingerprinter::Fingerprinter(int sampleRate) : context_(chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT)) {
    if (!context_ || chromaprint_start(context_.get(), sampleRate, 1) == 0)
        throw std::runtime_error("Chromaprint cannot fingerprint audio at this sample rate");
}

Fingerprinter::~Fingerprinter() = default;
Fingerprinter::Fingerprinter(Fingerprinter&&) noexcept = default;
Fingerprinter& Fingerprinter::operator=(Fingerprinter&&) noexcept = default;

void Fingerprinter::feed(std::span<const std::int16_t> samples) {
    while (!samples.empty()) {
        // Chromaprint takes the length as an int, so longer input goes in pieces of at most
        // INT_MAX samples.
        const auto count = std::min<std::size_t>(samples.size(), INT_MAX);
        chromaprint_feed(context_.get(), samples.data(), static_cast<int>(count));
        samples = samples.subspan(count);
    }
}

void Fingerprinter::finish() {
    chromaprint_finish(context_.get());
}

std::vector<std::uint32_t> Fingerprinter::takeItems() {
    std::uint32_t* raw = nullptr;
    int size = 0;
    if (chromaprint_get_raw_fingerprint(context_.get(), &raw, &size) == 0) return {};
    std::vector<std::uint32_t> items(raw, raw + size);
    // The library allocated this array, so its own function must free it, after the copy. Clearing
    // the fingerprint then keeps the next call from returning the same items again.
    chromaprint_dealloc(raw);
    chromaprint_clear_fingerprint(context_.get());
    return items;
}

double Fingerprinter::itemSeconds() {
    static const double seconds = [] {
        // Chromaprint gives the item duration in samples at its internal rate, so dividing by that
        // rate yields seconds.
        Fingerprinter probe(11025);
        return static_cast<double>(chromaprint_get_item_duration(probe.context_.get())) /
               chromaprint_get_sample_rate(probe.context_.get());
    }();
    return seconds;
}

double Fingerprinter::itemSpanSeconds() {
    static const double seconds = [] {
        // The fewest samples from which the fingerprinter yields an item, found by bisection.
        constexpr int rate = 11025;
        std::size_t yieldsNone = 0;
        std::size_t yieldsOne = 10 * rate;
        // Throughout, yieldsNone samples give no item and yieldsOne samples give at least one. The
        // first middle is 55,125, and the loop ends when the two are neighbours.
        while (yieldsOne - yieldsNone > 1) {
            const auto middle = (yieldsNone + yieldsOne) / 2;
            const std::vector<std::int16_t> silence(middle, 0);
            (fingerprint(silence, rate).empty() ? yieldsNone : yieldsOne) = middle;
        }
        return static_cast<double>(yieldsOne) / rate;
    }();
    return seconds;
}

double Fingerprinter::secondsForItems(std::size_t items) {
    // Also keeps items - 1 from wrapping around. Three items take one span plus two steps.
    if (items == 0) return 0;
    return itemSpanSeconds() + static_cast<double>(items - 1) * itemSeconds();
}

std::vector<std::uint32_t> Fingerprinter::fingerprint(std::span<const std::int16_t> samples, int sampleRate) {
    Fingerprinter fingerprinter(sampleRate);
    fingerprinter.feed(samples);
    fingerprinter.finish();
    return fingerprinter.takeItems();
}

} // namespace platform
