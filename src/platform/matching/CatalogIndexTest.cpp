/*
 * Checks catalogue lookups against recordings whose right answer is known, because each query is
 * cut from random reference items and then given a set number of wrong bits. Most lookup tests
 * share one random catalogue, built on first use; a query keeps the entry and offset it came from,
 * and the hit must name both. Later tests place a query at a given time, estimate how far
 * unrelated audio would differ, and repeat lookups on several threads. The last two suites pin the
 * bit counting and rate arithmetic with small hand-worked pairs. Fixed seeds make every run see
 * the same data.
 */
#include "platform/matching/CatalogIndex.h"

#include "platform/matching/BitErrors.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/testing/HitEvidence.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Random sub-fingerprints: large enough for wide keys, and for far more chance finds per lookup
// than a lookup compares in full.
constexpr std::size_t entryCount = 256;
constexpr std::size_t entryItems = 2048;
constexpr std::size_t queryItems = 40;

// Draws from the caller's generator, so successive calls continue one sequence and give different
// items. A count of zero draws nothing and leaves the sequence where it was.
std::vector<std::uint32_t> randomItems(std::size_t count, std::mt19937& random) {
    std::vector<std::uint32_t> items(count);
    for (auto& item : items)
        item = static_cast<std::uint32_t>(random());
    return items;
}

// A position in `fingerprints` is also the `itemIndex` a hit reports, since both are filled in the
// same order. Tests rely on this to cut a query from an entry and then check which entry was
// found.
struct RandomCatalog {
    std::vector<std::vector<std::uint32_t>> fingerprints;
    std::unique_ptr<const CatalogIndex> index;
};

const RandomCatalog& randomCatalog() {
    // A function-local static is built once, on the first call, even if threads race to it. The
    // tests share the result as const, so none can change what another sees.
    static const RandomCatalog catalog = [] {
        std::mt19937 random(5);
        RandomCatalog result;
        std::vector<CatalogEntry> entries;
        for (std::size_t number = 0; number < entryCount; ++number) {
            result.fingerprints.push_back(randomItems(entryItems, random));
            entries.push_back({CatalogItem{"random-" + std::to_string(number), "", "", {}},
                               result.fingerprints.back(),
                               {}});
        }
        result.index = std::make_unique<const CatalogIndex>(std::move(entries));
        return result;
    }();
    return catalog;
}

// Flips `bits` distinct bits of every item, as noise does to a recording heard in a room.
std::vector<std::uint32_t> withFlippedBits(std::vector<std::uint32_t> items, int bits, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (auto& item : items) {
        std::uint32_t flips = 0;
        // A draw may land on a bit already chosen, so the loop runs until the mask holds exactly
        // `bits` ones rather than for a fixed number of draws. Zero returns the items unchanged; a
        // number above 32 would never end.
        while (std::popcount(flips) < bits)
            flips |= 1U << (random() % 32);
        item ^= flips;
    }
    return items;
}

// Copies `count` items from `first` on. Nothing checks the range, so `first + count` must not
// exceed the size of `items`.
std::vector<std::uint32_t> slice(const std::vector<std::uint32_t>& items, std::size_t first,
                                 std::size_t count) {
    return {items.begin() + static_cast<std::ptrdiff_t>(first),
            items.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

struct NoisyQueryCase {
    const char* name;
    std::size_t entry;
    // Where the query's first item falls in the entry, counted in items. It is negative when the
    // query starts before the recording, and then `itemsBefore` has to be its magnitude for the
    // expected offset to hold.
    std::int64_t offset;
    // Random items before the recording starts, or after it ends.
    std::size_t itemsBefore;
    std::size_t itemsAfter;
    int flippedBits;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const NoisyQueryCase& param, std::ostream* out) {
    *out << param.name;
}

class NoisyQueryTest : public testing::TestWithParam<NoisyQueryCase> {};

// Puts together a query of `queryItems` items: random ones before, a noisy stretch of the entry,
// random ones after. Both random parts come from one generator, so they differ from each other.
std::vector<std::uint32_t> noisyQuery(const NoisyQueryCase& param) {
    const auto& fingerprint = randomCatalog().fingerprints[param.entry];
    std::mt19937 random(9);
    auto query = randomItems(param.itemsBefore, random);
    // A negative offset means the recorded part begins at the entry's first item. With offset -8
    // and 8 items before, items 0 to 31 of the entry land at query positions 8 to 39. With offset
    // 2016 and 8 items after, the 32 recorded items end exactly at item 2048.
    const auto first = static_cast<std::size_t>(std::max<std::int64_t>(0, param.offset));
    const auto recorded = queryItems - param.itemsBefore - param.itemsAfter;
    const auto heard = withFlippedBits(slice(fingerprint, first, recorded), param.flippedBits, 3);
    query.insert(query.end(), heard.begin(), heard.end());
    const auto after = randomItems(param.itemsAfter, random);
    query.insert(query.end(), after.begin(), after.end());
    return query;
}

TEST_P(NoisyQueryTest, FindsTheEntryAtItsOffset) {
    const auto& param = GetParam();
    const auto query = noisyQuery(param);

    const auto hit = randomCatalog().index->search(query);

    // An assertion that ends the test here, since the lines below read through the optional.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->itemIndex, param.entry);
    EXPECT_EQ(hit->offset, param.offset);
    const auto& index = *randomCatalog().index;
    const auto evidence = MatchEvidence::ofFingerprint(index, query, *hit);
    EXPECT_TRUE(clearsBar(index, evidence)) << evidence.score() << " against " << MatchEvidence::bar(index);
}

// A lookup of a growing query counts only the items added since the one before; at every step it
// must find what a lookup of the whole query so far finds.
TEST_P(NoisyQueryTest, FindsTheSameAsTheQueryGrows) {
    const auto query = noisyQuery(GetParam());
    const auto& index = *randomCatalog().index;
    // Carries the counts from one lookup to the next, so the same object must go to each call in
    // the loop and to the shorter query after it.
    QueryVotes votes;
    // The steps add several items, a single one (26 to 27), none at all (27 again) and then the
    // rest, so the repeated length checks that nothing is counted twice.
    for (const std::size_t length : {10U, 18U, 26U, 27U, 27U, 40U}) {
        const auto prefix = std::span(query).first(length);

        const auto grown = index.search(prefix, votes);

        const auto whole = index.search(prefix);
        ASSERT_EQ(grown.has_value(), whole.has_value()) << length;
        // Both lookups came back empty, which the assertion above has made sure of, so there are
        // no fields to compare.
        if (!whole) continue;
        EXPECT_EQ(grown->itemIndex, whole->itemIndex) << length;
        EXPECT_EQ(grown->offset, whole->offset) << length;
        EXPECT_EQ(grown->comparedItems, whole->comparedItems) << length;
        EXPECT_EQ(grown->bitErrorRate, whole->bitErrorRate) << length;
    }
    // A shorter query is a new one.
    const auto restarted = index.search(std::span(query).first(20), votes);
    // The votes have already counted 40 items, so a lookup of 20 that kept them would favour
    // places the shorter query gives no ground for. A lookup without votes gives the answer to
    // expect.
    const auto fresh = index.search(std::span(query).first(20));
    ASSERT_EQ(restarted.has_value(), fresh.has_value());
    if (fresh) {
        EXPECT_EQ(restarted->offset, fresh->offset);
    }
}

// Seven flipped bits of 32 leave a sub-fingerprint's key whole only about once in two hundred items.
INSTANTIATE_TEST_SUITE_P(Queries, NoisyQueryTest,
                         testing::Values(NoisyQueryCase{"clean", 17, 300, 0, 0, 0},
                                         NoisyQueryCase{"sevenBitsOff", 17, 300, 0, 0, 7},
                                         NoisyQueryCase{"lastEntry", entryCount - 1, 1500, 0, 0, 7},
                                         NoisyQueryCase{"beforeTheRecording", 40, -8, 8, 0, 7},
                                         NoisyQueryCase{"pastTheRecording", 41, entryItems - 32, 0, 8, 7}),
                         [](const testing::TestParamInfo<NoisyQueryCase>& info) { return info.param.name; });

TEST(CatalogIndexTest, UnrelatedItemsFindNoMatch) {
    std::mt19937 random(21);
    const auto& index = *randomCatalog().index;
    const auto query = randomItems(queryItems, random);

    const auto hit = index.search(query);

    // A search may still return its best chance find for random items. The test therefore accepts
    // either no hit or one whose evidence stays below the bar.
    EXPECT_FALSE(hit && clearsBar(index, MatchEvidence::ofFingerprint(index, query, *hit)));
}

// The caller names the entry and the time in seconds, and compareAt reports the offset it settled
// on. Rounding the time would not pass: 500.6 would become 501 and 499.4 would become 499, while
// both must give 500.
TEST(CatalogIndexTest, ComparesAQueryWhereAnotherLookupPlacedIt) {
    const auto& catalog = randomCatalog();
    const auto query = withFlippedBits(slice(catalog.fingerprints[9], 500, queryItems), 4, 7);
    const double itemSeconds = Fingerprinter::itemSeconds();

    // Off by less than an item either way, as a landmark's time is.
    for (const double seconds : {500 * itemSeconds, 500.6 * itemSeconds, 499.4 * itemSeconds}) {
        const auto hit = catalog.index->compareAt(query, 9, seconds);
        ASSERT_TRUE(hit) << seconds;
        EXPECT_EQ(hit->offset, 500);
        EXPECT_EQ(hit->comparedItems, queryItems);
        // Four bits of 32 flipped at random, whatever their weights.
        EXPECT_NEAR(hit->bitErrorRate, 4.0 / 32, 0.02);
    }
    // A wrong place still yields a hit, because compareAt measures and leaves the judgement to its
    // caller. Unrelated random items differ in about half their bits, so 0.35 lies well clear of
    // the 0.125 at the right place.
    const auto elsewhere = catalog.index->compareAt(query, 9, 900 * itemSeconds);
    ASSERT_TRUE(elsewhere);
    EXPECT_GT(elsewhere->bitErrorRate, 0.35);
    const auto other = catalog.index->compareAt(query, 10, 500 * itemSeconds);
    ASSERT_TRUE(other);
    EXPECT_GT(other->bitErrorRate, 0.35);
    // Only 20 items are left from offset 2028, so a query of 40 would run 20 past the entry's end.
    EXPECT_FALSE(catalog.index->compareAt(query, 9, (entryItems - 20) * itemSeconds))
        << "the item ends half-way through the query";
}

TEST(CatalogIndexTest, UnrelatedAudioComesAsCloseAsTheComparedBitsBalanceLets) {
    std::mt19937 random(31);
    const auto changing = randomItems(400, random);
    // A held chord: one sub-fingerprint over and over, a bit or two apart.
    const auto sustained = withFlippedBits(std::vector<std::uint32_t>(400, 0x5a5a'3c3cU), 1, 3);
    const CatalogIndex index({{CatalogItem{"changing", "", "", {}}, changing, {}},
                              {CatalogItem{"sustained", "", "", {}}, sustained, {}}});
    const double itemSeconds = Fingerprinter::itemSeconds();

    const auto recordingQuery = withFlippedBits(slice(changing, 200, queryItems), 4, 5);
    const auto recording = index.compareAt(recordingQuery, 0, 200 * itemSeconds);
    ASSERT_TRUE(recording);
    const auto balanced = index.unrelatedRate(recordingQuery, *recording);
    ASSERT_TRUE(balanced);
    // A bit set half the time on both sides differs by chance with probability 0.5 * 0.5 + 0.5 *
    // 0.5 = 0.5, and random items set every bit about that often.
    EXPECT_NEAR(*balanced, 0.5, 0.03);

    const auto textureQuery = withFlippedBits(slice(sustained, 200, queryItems), 4, 5);
    const auto texture = index.compareAt(textureQuery, 1, 200 * itemSeconds);
    ASSERT_TRUE(texture);
    const auto held = index.unrelatedRate(textureQuery, *texture);
    ASSERT_TRUE(held);
    // Each item of the chord is one bit from the base and the query has four more flipped, so
    // leaving weights aside chance alone gives a rate near 0.17. The real match has about 4/32 =
    // 0.125, hence the small gap allowed below.
    EXPECT_LT(*held, 0.25);
    EXPECT_LT(*held - texture->bitErrorRate, 0.05) << "a held chord agrees whatever holds it";

    // A query that starts before the recording is weighed over the items it shares with it.
    auto early = randomItems(8, random);
    const auto start = slice(changing, 0, queryItems - 8);
    early.insert(early.end(), start.begin(), start.end());
    const auto edge = index.compareAt(early, 0, -8 * itemSeconds);
    ASSERT_TRUE(edge);
    ASSERT_EQ(edge->offset, -8);
    const auto shared = index.unrelatedRate(early, *edge);
    ASSERT_TRUE(shared);
    // Dropping the eight items that precede the recording lines the query up with the entry's item
    // 0. The hit's own way of counting has to be used, as plain and weighted rates differ.
    EXPECT_DOUBLE_EQ(*shared, unrelatedBitErrorRate(std::span(early).subspan(8), changing.data(),
                                                    edge->counting == BitCounting::weighted));

    auto outside = *recording;
    // Offset 380 with 40 items would need 420, and the entry has 400.
    outside.offset = 400 - queryItems / 2;
    EXPECT_FALSE(index.unrelatedRate(recordingQuery, outside)) << "the item ends half-way through";
    outside.itemIndex = 2;
    EXPECT_FALSE(index.unrelatedRate(recordingQuery, outside)) << "no such item";
}

TEST(CatalogIndexTest, LookupsFromSeveralThreadsAgreeWithOneThread) {
    std::vector<std::vector<std::uint32_t>> queries;
    for (std::size_t number = 0; number < 8; ++number)
        queries.push_back(
            withFlippedBits(slice(randomCatalog().fingerprints[number * 30], 100 + number, queryItems), 7,
                            static_cast<std::uint32_t>(number)));
    std::vector<std::optional<CatalogHit>> alone;
    for (const auto& query : queries)
        alone.push_back(randomCatalog().index->search(query));

    // Sized before any thread starts and never resized, so each thread can append to its own
    // vector without a lock and the references they hold stay valid.
    std::vector<std::vector<std::optional<CatalogHit>>> together(4);
    {
        // The threads join when this vector is destroyed at the end of the block, so all results
        // are complete before they are read below.
        std::vector<std::jthread> threads;
        for (auto& results : together)
            threads.emplace_back([&] {
                for (int round = 0; round < 3; ++round)
                    for (const auto& query : queries)
                        results.push_back(randomCatalog().index->search(query));
            });
    }

    for (const auto& results : together)
        for (std::size_t index = 0; index < results.size(); ++index) {
            // Each thread goes through the eight queries three times in order, so result 17
            // belongs to query 17 % 8 = 1.
            const auto& expected = alone[index % queries.size()];
            ASSERT_EQ(results[index].has_value(), expected.has_value());
            if (!expected) continue;
            EXPECT_EQ(results[index]->itemIndex, expected->itemIndex);
            EXPECT_EQ(results[index]->offset, expected->offset);
            EXPECT_EQ(results[index]->bitErrorRate, expected->bitErrorRate);
        }
}

struct BitErrorCase {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    std::size_t errors;
    std::size_t weightedErrors;
};

class BitErrorTest : public testing::TestWithParam<BitErrorCase> {};

TEST_P(BitErrorTest, CountsTheDifferingBitsPlainAndWeighted) {
    const auto& [first, second, errors, weightedErrors] = GetParam();

    EXPECT_EQ(countBitErrors(first, second.data()), errors);
    EXPECT_EQ(countWeightedBitErrors(first, second.data()), weightedErrors);
}

// In the three-item pair, bit 31 differs in the first item, all 32 bits in the second and bits 0
// to 2 in the third, so 1 + 32 + 3 = 36. Weighted, that is 1 + 62 + 6 = 69.
INSTANTIATE_TEST_SUITE_P(
    Pairs, BitErrorTest,
    testing::Values(BitErrorCase{{}, {}, 0, 0}, BitErrorCase{{0xDEADBEEF}, {0xDEADBEEF}, 0, 0},
                    BitErrorCase{{0, 0xFFFFFFFF}, {0xFFFFFFFF, 0}, 64, 2 * weightedBitsPerItem},
                    // Bits 0, 1 and 31 weigh 2, 3 and 1.
                    BitErrorCase{{0b01, 0b10, 0x80000000}, {0, 0, 0}, 3, 6},
                    // An odd count leaves the last item to be compared alone.
                    BitErrorCase{{0x80000001, 0x0F0F0F0F, 7}, {1, 0xF0F0F0F0, 0}, 36, 69},
                    // Only the first span's length counts.
                    BitErrorCase{{1}, {0, 0xFFFFFFFF}, 1, 2}));

struct UnrelatedRateCase {
    const char* what;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    double plain;
    double weighted;
};

class UnrelatedBitErrorRateTest : public testing::TestWithParam<UnrelatedRateCase> {};

// For each bit, with p and q the shares of items that set it on either side, the chance of a
// difference is p(1 - q) + q(1 - p). The result averages this over 32 bits, or over a total weight
// of 62.
TEST_P(UnrelatedBitErrorRateTest, FollowsHowOftenEachBitIsSetInEither) {
    const auto& [what, first, second, plain, weighted] = GetParam();

    EXPECT_NEAR(unrelatedBitErrorRate(first, second.data(), false), plain, 1e-12) << what;
    EXPECT_NEAR(unrelatedBitErrorRate(first, second.data(), true), weighted, 1e-12) << what;
}

// With one bit in play, bit 1 is set in half of the first side and all of the second, so it
// differs with chance 0.5. That gives 0.5 / 32 plain and 3 * 0.5 / 62 weighted. Comparing nothing
// must give 0 rather than divide by zero.
INSTANTIATE_TEST_SUITE_P(
    Balances, UnrelatedBitErrorRateTest,
    testing::Values(
        UnrelatedRateCase{"nothing compared", {}, {}, 0, 0},
        UnrelatedRateCase{"one chord held in both", {0x5a5a3c3c, 0x5a5a3c3c}, {0x5a5a3c3c, 0x5a5a3c3c}, 0, 0},
        UnrelatedRateCase{"every bit held apart", {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, 1, 1},
        UnrelatedRateCase{"every bit of one side set half the time", {0, 0xFFFFFFFF}, {0, 0}, 0.5, 0.5},
        // Bit 1 weighs 3 of 62.
        UnrelatedRateCase{"one bit in play", {0b10, 0}, {0b10, 0b10}, 0.5 / 32, 1.5 / 62},
        // The rate is the same however the items line up.
        UnrelatedRateCase{"bit 0 aligned", {1, 0}, {1, 0}, 0.5 / 32, 1.0 / 62},
        UnrelatedRateCase{"bit 0 misaligned", {1, 0}, {0, 1}, 0.5 / 32, 1.0 / 62},
        UnrelatedRateCase{"only the first span's length counts", {1}, {1, 0}, 0, 0}));

} // namespace
} // namespace platform
