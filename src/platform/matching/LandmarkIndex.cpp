#include "platform/matching/LandmarkIndex.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

// Query landmarks from this frame on (47 s) are not looked up; items lie this far apart.
constexpr std::uint32_t longestQueryFrames = 2048;
// A hash far more common than usual (a held tone, a drone) says little and costs much.
constexpr std::size_t stopWordFactor = 32;
constexpr std::size_t minimumStopWordLimit = 256;
// Unrelated music that holds a note, or strikes one on the beat, finds the same few bands at its best
// offset: on the benchmark's uncatalogued music, 24 of the 25 anchors of the lookup with the most lay
// in one band, paired with targets in that band at multiples of the beat, and those of the next ones
// in one pitch and its harmonics. The right recording's anchors spread over the bands, so each band
// counts up to this many anchors at one offset: at the right offset, on the soundtrack the count was
// chosen on, that keeps 93-95 % of the anchors in noise as loud as the music (82 % in clean audio,
// where they are plenty), and on the soundtracks it was not chosen on 91-96 % (89 % clean); two a
// band keep 85-88 %, one 66-71 % (see anchorGroup in MatchEvidence.cpp for what each count brings).
constexpr std::size_t anchorsPerBand = 3;
// An anchor held as its band above its frame, so that sorted anchors come band by band.
constexpr unsigned anchorBandShift = 16;
static_assert(longestQueryFrames <= 1U << anchorBandShift, "an anchor's frame must fit below its band");

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint64_t>& words) : words_(words) {}

    std::uint64_t position() const { return position_; }

    void write(std::uint64_t value, std::size_t bits) {
        if (bits == 0) return;
        if (bits < 64) value &= (std::uint64_t{1} << bits) - 1;
        reserveUpTo(position_ + bits);
        const auto shift = position_ % 64;
        words_[position_ / 64] |= value << shift;
        if (shift + bits > 64) words_[position_ / 64 + 1] |= value >> (64 - shift);
        position_ += bits;
    }

    void skip(std::uint64_t bits) {
        position_ += bits;
        reserveUpTo(position_);
    }

private:
    void reserveUpTo(std::uint64_t bit) {
        // A word to spare past the end lets readers load two words anywhere.
        if (words_.size() < bit / 64 + 2) words_.resize(bit / 64 + 2, 0);
    }

    std::vector<std::uint64_t>& words_;
    std::uint64_t position_ = 0;
};

std::uint64_t readBits(std::span<const std::uint64_t> words, std::uint64_t position, std::size_t bits) {
    if (bits == 0) return 0;
    const auto shift = position % 64;
    auto value = words[position / 64] >> shift;
    if (shift + bits > 64) value |= words[position / 64 + 1] << (64 - shift);
    return value & ((std::uint64_t{1} << bits) - 1);
}

// Reads the next posting's high part from the unary gaps at `high`, raising `highPart` by the clear
// bits before the next set bit and moving `high` past it; false where the hash's bits end at `end`
// first, which only a damaged index file, used before its checksum is read, can make happen.
bool readHighPart(std::span<const std::uint64_t> bits, std::uint64_t end, std::uint64_t& high,
                  std::uint32_t& highPart) {
    if (high >= end) return false;
    auto word = bits[high / 64] >> (high % 64);
    while (word == 0) {
        highPart += static_cast<std::uint32_t>(64 - high % 64);
        high += 64 - high % 64;
        if (high >= end) return false;
        word = bits[high / 64];
    }
    const auto zeros = static_cast<std::uint32_t>(std::countr_zero(word));
    highPart += zeros;
    high += zeros + 1;
    return true;
}

struct BuiltArrays {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> bucketStarts;
    std::vector<std::uint64_t> bitStarts;
    std::vector<std::uint64_t> bits;
};

bool rising(auto values) {
    return std::ranges::is_sorted(values);
}

// The anchors, each once, with at most `anchorsPerBand` of each band; sorts them and drops repeats.
std::size_t anchorsCountedByBand(std::vector<std::uint32_t>& anchors) {
    std::ranges::sort(anchors);
    const auto repeated = std::ranges::unique(anchors);
    anchors.erase(repeated.begin(), repeated.end());
    std::size_t counted = 0;
    std::size_t inBand = 0;
    for (std::size_t number = 0; number < anchors.size(); ++number) {
        const bool sameBand =
            number > 0 && anchors[number] >> anchorBandShift == anchors[number - 1] >> anchorBandShift;
        inBand = sameBand ? inBand + 1 : 1;
        if (inBand <= anchorsPerBand) ++counted;
    }
    return counted;
}

} // namespace

LandmarkIndex::LandmarkIndex(const LandmarkIndexParts& parts, std::shared_ptr<const void> storage)
    : starts_(parts.starts), bucketStarts_(parts.bucketStarts), bitStarts_(parts.bitStarts),
      bits_(parts.bits), storage_(std::move(storage)) {
    const std::size_t bucketCount = std::size_t{1} << LandmarkFingerprinter::hashBits;
    const bool fits = !starts_.empty() && bucketStarts_.size() == bucketCount + 1 && bucketStarts_[0] == 0 &&
                      bitStarts_.size() == bucketCount + 1 && rising(starts_) && rising(bucketStarts_) &&
                      rising(bitStarts_) &&
                      (bitStarts_.back() == 0 || bitStarts_.back() / 64 + 2 <= bits_.size());
    if (!fits) throw std::invalid_argument("The landmark index's parts do not fit together");
}

LandmarkIndex::LandmarkIndex(std::vector<std::vector<Landmark>> items) {
    BuiltArrays built;
    auto& starts = built.starts;
    auto& bucketStarts = built.bucketStarts;
    starts.reserve(items.size() + 1);
    std::uint64_t next = 0;
    std::size_t total = 0;
    for (const auto& landmarks : items) {
        starts.push_back(static_cast<std::uint32_t>(next));
        std::uint32_t length = 0;
        for (const auto& landmark : landmarks)
            length = std::max(length, landmark.time + 1);
        next += std::uint64_t{length} + longestQueryFrames;
        total += landmarks.size();
        if (next > std::numeric_limits<std::uint32_t>::max() / 2)
            throw std::length_error("The catalogue holds too many landmarks");
    }
    starts.push_back(static_cast<std::uint32_t>(next));

    const std::size_t bucketCount = std::size_t{1} << LandmarkFingerprinter::hashBits;
    const auto stopWordLimit = std::max(minimumStopWordLimit, stopWordFactor * total / bucketCount);
    bucketStarts.assign(bucketCount + 1, 0);
    for (const auto& landmarks : items)
        for (const auto& landmark : landmarks)
            ++bucketStarts[landmark.hash + 1];
    // Lookups pass over the stop words, so they are not stored.
    std::vector<bool> stopWords(bucketCount);
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        if (bucketStarts[bucket + 1] > stopWordLimit) {
            stopWords[bucket] = true;
            bucketStarts[bucket + 1] = 0;
        }
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket)
        bucketStarts[bucket + 1] += bucketStarts[bucket];
    std::vector<std::uint32_t> postings(bucketStarts.back());
    std::vector<std::uint32_t> fill(bucketStarts.begin(), bucketStarts.end() - 1);
    for (std::size_t item = 0; item < items.size(); ++item)
        for (const auto& landmark : items[item])
            if (!stopWords[landmark.hash]) postings[fill[landmark.hash]++] = starts[item] + landmark.time;

    // Low bits are counted against the catalogue's end, which lowBitsOf reads from starts_.
    starts_ = starts;
    auto& bitStarts = built.bitStarts;
    bitStarts.resize(bucketCount + 1);
    BitWriter writer(built.bits);
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        bitStarts[bucket] = writer.position();
        const auto first = postings.begin() + bucketStarts[bucket];
        const auto last = postings.begin() + bucketStarts[bucket + 1];
        std::sort(first, last);
        const auto lowBits = lowBitsOf(static_cast<std::size_t>(last - first));
        for (auto posting = first; posting != last; ++posting)
            writer.write(*posting, lowBits);
        std::uint32_t high = 0;
        for (auto posting = first; posting != last; ++posting) {
            const auto next = *posting >> lowBits;
            writer.skip(next - high);
            writer.write(1, 1);
            high = next;
        }
    }
    bitStarts[bucketCount] = writer.position();
    built.bits.shrink_to_fit();
    const auto owned = std::make_shared<const BuiltArrays>(std::move(built));
    *this = LandmarkIndex({owned->starts, owned->bucketStarts, owned->bitStarts, owned->bits}, owned);
}

std::size_t LandmarkIndex::lowBitsOf(std::size_t count) const {
    if (count == 0) return 0;
    const auto spread = starts_.back() / count;
    return spread == 0 ? 0 : static_cast<std::size_t>(std::bit_width(spread) - 1);
}

// Decodes no further than the hash's own bits, and no frame past the last item's, which a whole
// index never holds: a damaged index file, used before its checksum is read, may hold anything.
template <typename Visit>
void LandmarkIndex::forEachPosting(std::uint32_t hash, Visit visit) const {
    const auto count = bucketStarts_[hash + 1] - bucketStarts_[hash];
    if (count == 0) return;
    const auto lowBits = lowBitsOf(count);
    const auto end = bitStarts_[hash + 1];
    auto low = bitStarts_[hash];
    auto high = low + std::uint64_t{count} * lowBits;
    if (high > end) return;
    // Past the last item's last frame lies the gap that keeps its offsets apart from the end.
    const auto frames = starts_.back() - std::min(starts_.back(), longestQueryFrames);
    std::uint32_t highPart = 0;
    for (std::uint32_t posting = 0; posting < count; ++posting) {
        if (!readHighPart(bits_, end, high, highPart)) return;
        const auto frame = static_cast<std::uint32_t>(highPart << lowBits | readBits(bits_, low, lowBits));
        if (frame >= frames) return;
        visit(frame);
        low += lowBits;
    }
}

std::size_t LandmarkIndex::memoryBytes() const {
    return (starts_.size() + bucketStarts_.size()) * sizeof(std::uint32_t) +
           (bitStarts_.size() + bits_.size()) * sizeof(std::uint64_t);
}

std::optional<LandmarkHit> LandmarkIndex::search(std::span<const Landmark> query) const {
    // A lookup's votes take megabytes; kept for the thread's next lookup, they are not allocated and
    // faulted in afresh each time.
    thread_local QueryVotes votes;
    votes.clear();
    return search(query, votes);
}

// The landmarks' buckets lie all over the index: those of the landmarks a little ahead are asked for
// while one is read, first where their bits begin, then the bits, so that the memory fetches them
// meanwhile.
void LandmarkIndex::fetchAhead(std::span<const Landmark> landmarks, std::size_t number) const {
    constexpr std::size_t ahead = 8;
    if (number + 2 * ahead < landmarks.size()) {
        __builtin_prefetch(&bucketStarts_[landmarks[number + 2 * ahead].hash]);
        __builtin_prefetch(&bitStarts_[landmarks[number + 2 * ahead].hash]);
    }
    if (number + ahead < landmarks.size()) {
        const auto hash = landmarks[number + ahead].hash;
        const auto low = bitStarts_[hash];
        __builtin_prefetch(bits_.data() + low / 64);
        const auto count = bucketStarts_[hash + 1] - bucketStarts_[hash];
        const auto high = std::min(low + std::uint64_t{count} * lowBitsOf(count), bitStarts_[hash + 1]);
        __builtin_prefetch(bits_.data() + high / 64);
    }
}

void LandmarkIndex::count(std::span<const Landmark> query, QueryVotes& votes) const {
    const auto first = votes.resumeAt(query.size());
    thread_local std::vector<std::uint32_t> fresh;
    fresh.clear();
    const auto added = query.subspan(first);
    for (std::size_t number = 0; number < added.size(); ++number) {
        fetchAhead(added, number);
        const auto& landmark = added[number];
        if (landmark.time >= longestQueryFrames) continue;
        const auto shift = longestQueryFrames - landmark.time;
        forEachPosting(landmark.hash, [&](std::uint32_t posting) { fresh.push_back(posting + shift); });
    }
    votes.add(fresh, starts_.back() + longestQueryFrames, query.size(), QueryVotes::Keeping::votesAndLead);
}

std::size_t LandmarkIndex::votesNear(const QueryVotes& queryVotes, std::size_t itemIndex, std::int64_t offset,
                                     std::int64_t tolerance) const {
    // Shifted positions of the item's offsets from `offset - tolerance - 1` to `offset + tolerance + 1`,
    // the outer two as neighbours, kept within the item.
    const auto lowest = static_cast<std::int64_t>(starts_[itemIndex]) + 1;
    const auto highest = static_cast<std::int64_t>(starts_[itemIndex + 1]);
    const auto atOffset = static_cast<std::int64_t>(starts_[itemIndex]) + longestQueryFrames + offset;
    const auto first = std::clamp<std::int64_t>(atOffset - tolerance - 1, lowest, highest);
    const auto last = std::clamp<std::int64_t>(atOffset + tolerance + 1, first, highest);
    std::vector<std::size_t> counts(static_cast<std::size_t>(last - first + 1));
    const auto votes = queryVotes.sorted();
    for (auto vote = std::lower_bound(votes.begin(), votes.end(), static_cast<std::uint32_t>(first));
         vote != votes.end() && *vote <= last; ++vote)
        ++counts[static_cast<std::size_t>(*vote - first)];
    std::size_t most = 0;
    for (std::size_t position = 0; position < counts.size(); ++position) {
        const auto around = counts[position] + (position > 0 ? counts[position - 1] : 0) +
                            (position + 1 < counts.size() ? counts[position + 1] : 0);
        most = std::max(most, around);
    }
    return most;
}

template <typename Visit>
void LandmarkIndex::forEachPostingWithin(std::uint32_t hash, std::uint32_t first, std::uint32_t last,
                                         Visit visit) const {
    const auto count = bucketStarts_[hash + 1] - bucketStarts_[hash];
    if (count == 0 || first > last) return;
    const auto lowBits = lowBitsOf(count);
    const auto firstHigh = first >> lowBits;
    const auto lastHigh = last >> lowBits;
    const auto low = bitStarts_[hash];
    const auto end = bitStarts_[hash + 1];
    auto high = low + std::uint64_t{count} * lowBits;
    if (high > end) return;
    std::uint32_t highPart = 0;
    std::uint32_t posting = 0;
    // Each set bit is a posting and each clear bit a rise of the high part: a word whose clear bits
    // keep the high part below the first one wanted, and whose set bits all belong to this hash,
    // holds only postings below it.
    while (high < end) {
        const auto shift = high % 64;
        const auto word = bits_[high / 64] >> shift;
        const auto ones = static_cast<std::uint32_t>(std::popcount(word));
        const auto zeros = static_cast<std::uint32_t>(64 - shift) - ones;
        if (highPart + zeros >= firstHigh || posting + ones >= count) break;
        highPart += zeros;
        posting += ones;
        high += 64 - shift;
    }
    for (; posting < count; ++posting) {
        if (!readHighPart(bits_, end, high, highPart) || highPart > lastHigh) return;
        if (highPart < firstHigh) continue;
        const auto value = static_cast<std::uint32_t>(
            highPart << lowBits | readBits(bits_, low + std::uint64_t{posting} * lowBits, lowBits));
        if (value > last) return;
        if (value >= first) visit(value);
    }
}

std::size_t LandmarkIndex::anchorsNear(std::span<const Landmark> query, std::size_t itemIndex,
                                       std::int64_t offset, std::int64_t tolerance) const {
    // Each landmark found within the window, by how far from `offset` it lies and which anchor it
    // comes from: its band and frame.
    struct Found {
        std::int64_t shift;
        std::uint32_t anchor;
        auto operator<=>(const Found&) const = default;
    };
    thread_local std::vector<Found> found;
    found.clear();
    const auto reach = tolerance + 1;
    const auto itemFirst = static_cast<std::int64_t>(starts_[itemIndex]);
    const auto itemLast = static_cast<std::int64_t>(starts_[itemIndex + 1]) - 1;
    for (std::size_t number = 0; number < query.size(); ++number) {
        fetchAhead(query, number);
        const auto& landmark = query[number];
        if (landmark.time >= longestQueryFrames) continue;
        const auto at = itemFirst + offset + static_cast<std::int64_t>(landmark.time);
        const auto first = std::max(at - reach, itemFirst);
        const auto last = std::min(at + reach, itemLast);
        if (first > last) continue;
        const auto anchor = static_cast<std::uint32_t>(LandmarkFingerprinter::anchorBandOf(landmark.hash))
                                << anchorBandShift |
                            landmark.time;
        forEachPostingWithin(landmark.hash, static_cast<std::uint32_t>(first),
                             static_cast<std::uint32_t>(last), [&](std::uint32_t posting) {
                                 found.push_back({static_cast<std::int64_t>(posting) - at, anchor});
                             });
    }
    std::ranges::sort(found);
    std::size_t most = 0;
    std::vector<std::uint32_t> anchors;
    for (auto centre = -tolerance; centre <= tolerance; ++centre) {
        anchors.clear();
        for (const auto& [shift, anchor] : found)
            if (shift >= centre - 1 && shift <= centre + 1) anchors.push_back(anchor);
        most = std::max(most, anchorsCountedByBand(anchors));
    }
    return most;
}

std::optional<LandmarkHit> LandmarkIndex::search(std::span<const Landmark> query,
                                                 QueryVotes& queryVotes) const {
    count(query, queryVotes);
    const auto lead = queryVotes.lead();
    if (!lead) return std::nullopt;
    // A position lies after its item's start and at most a query's longest length past its end.
    const auto item = static_cast<std::size_t>(
        std::lower_bound(starts_.begin() + 1, starts_.end(), lead->position) - (starts_.begin() + 1));
    return LandmarkHit{.itemIndex = item,
                       .offset = static_cast<std::int64_t>(lead->position) - longestQueryFrames -
                                 static_cast<std::int64_t>(starts_[item]),
                       .votes = lead->votes};
}

} // namespace platform
