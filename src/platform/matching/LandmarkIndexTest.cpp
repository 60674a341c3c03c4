#include "platform/matching/LandmarkIndex.h"

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/HitEvidence.h"
#include "platform/matching/testing/MeasuredRoom.h"
#include "platform/matching/testing/TestCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace platform {
namespace {

constexpr std::uint32_t hashCount = 1U << LandmarkFingerprinter::hashBits;

TEST(LandmarkTest, EveryPairWithinTheTargetZoneHasItsOwnHash) {
    std::set<std::uint32_t> hashes;
    std::size_t pairs = 0;
    for (std::size_t anchor : {0, 4, 128, 240, 255})
        for (int step = -31; step <= 31; ++step) {
            const auto target = static_cast<std::ptrdiff_t>(anchor) + step;
            if (target < 0 || target > 255) continue;
            for (std::size_t frames = 1; frames <= 63; ++frames) {
                const auto hash =
                    LandmarkFingerprinter::hashOf(anchor, static_cast<std::size_t>(target), frames);
                EXPECT_LT(hash, hashCount);
                hashes.insert(hash);
                ++pairs;
            }
        }
    EXPECT_EQ(hashes.size(), pairs);
}

std::vector<Landmark> randomLandmarks(std::size_t count, std::uint32_t frames, std::mt19937& random) {
    std::vector<Landmark> landmarks(count);
    for (auto& landmark : landmarks)
        landmark = {static_cast<std::uint32_t>(random()) % hashCount,
                    static_cast<std::uint32_t>(random() % frames)};
    std::ranges::sort(landmarks, {}, &Landmark::time);
    return landmarks;
}

// Items of as many random landmarks as frames.
std::vector<std::vector<Landmark>> randomItems(std::size_t count, std::uint32_t frames,
                                               std::mt19937& random) {
    std::vector<std::vector<Landmark>> items;
    for (std::size_t item = 0; item < count; ++item)
        items.push_back(randomLandmarks(frames, frames, random));
    return items;
}

// A query made of some of an item's landmarks from `offset` on, each a frame early or late at
// random, among as many landmarks of nothing.
std::vector<Landmark> queryOf(const std::vector<Landmark>& item, std::uint32_t offset, std::size_t kept,
                              std::mt19937& random) {
    std::vector<Landmark> query;
    for (const auto& landmark : item)
        if (landmark.time >= offset + 1 && landmark.time < offset + 400 && query.size() < kept)
            query.push_back(
                {landmark.hash, landmark.time - offset + static_cast<std::uint32_t>(random() % 3) - 1});
    const auto noise = randomLandmarks(kept, 400, random);
    query.insert(query.end(), noise.begin(), noise.end());
    return query;
}

// A catalogue of the items' landmarks alone, so that a hit is weighed as the session weighs it.
CatalogIndex catalogOf(const std::vector<std::vector<Landmark>>& items) {
    std::vector<CatalogEntry> entries;
    for (std::size_t number = 0; number < items.size(); ++number)
        entries.push_back({CatalogItem{"item-" + std::to_string(number), "", "", {}}, {}, items[number]});
    return CatalogIndex(std::move(entries));
}

TEST(LandmarkIndexTest, VotesForTheItemAndOffsetTheSurvivingLandmarksAgreeOn) {
    std::mt19937 random(3);
    auto items = randomItems(200, 8000, random);
    items.insert(items.begin() + 50, std::vector<Landmark>{});
    const auto catalog = catalogOf(items);
    const auto& index = catalog.landmarks();

    struct Case {
        std::size_t item;
        std::uint32_t offset;
        std::size_t kept;
        bool clearsTheBar;
    };
    for (const auto& [item, offset, kept, clearsTheBar] :
         {Case{0, 1000, 30, true}, Case{200, 7000, 30, true}, Case{120, 3000, 12, true},
          Case{7, 10, 2, false}}) {
        const auto query = queryOf(items[item], offset, kept, random);

        const auto hit = index.search(query);

        ASSERT_TRUE(hit);
        const auto evidence = landmarkEvidence(catalog, query, *hit);
        EXPECT_EQ(clearsBar(catalog, evidence), clearsTheBar)
            << item << " with " << kept << ": " << evidence.score() << " against "
            << MatchEvidence::bar(catalog);
        if (!clearsTheBar) continue;
        EXPECT_EQ(hit->itemIndex, item);
        EXPECT_NEAR(static_cast<double>(hit->offset), offset, 1);
        EXPECT_GE(hit->votes, kept - 2);
        EXPECT_GE(evidence.landmarkAnchors, kept - 2);
    }
    EXPECT_FALSE(index.search(std::vector<Landmark>{}));
}

TEST(LandmarkIndexTest, AGrowingQueryFindsWhatTheWholeQueryFinds) {
    std::mt19937 random(4);
    const auto items = randomItems(50, 4000, random);
    const LandmarkIndex index(items);
    auto query = queryOf(items[31], 2000, 30, random);
    std::ranges::stable_sort(query, {}, &Landmark::time);
    QueryVotes votes;
    for (const std::size_t length : {5U, 20U, 20U, 45U, 60U}) {
        const auto prefix = std::span(query).first(length);

        const auto grown = index.search(prefix, votes);

        const auto whole = index.search(prefix);
        ASSERT_EQ(grown.has_value(), whole.has_value()) << length;
        if (!whole) continue;
        EXPECT_EQ(std::tie(grown->itemIndex, grown->offset, grown->votes),
                  std::tie(whole->itemIndex, whole->offset, whole->votes))
            << length;
    }
    const auto restarted = index.search(std::span(query).first(10), votes);
    const auto fresh = index.search(std::span(query).first(10));
    ASSERT_TRUE(restarted && fresh);
    EXPECT_EQ(restarted->votes, fresh->votes);
}

// The item and offset with the most votes a frame either side, the first of those with as many,
// counted by pairing every query landmark with every landmark of the same hash.
LandmarkHit mostVotedByHand(const std::vector<std::vector<Landmark>>& items,
                            std::span<const Landmark> query) {
    std::map<std::pair<std::size_t, std::int64_t>, std::size_t> votes;
    for (const auto& asked : query)
        for (std::size_t item = 0; item < items.size(); ++item)
            for (const auto& held : items[item])
                if (held.hash == asked.hash)
                    ++votes[{item,
                             static_cast<std::int64_t>(held.time) - static_cast<std::int64_t>(asked.time)}];
    const auto at = [&](std::size_t item, std::int64_t offset) {
        const auto found = votes.find({item, offset});
        return found == votes.end() ? std::size_t{0} : found->second;
    };
    LandmarkHit best;
    for (const auto& [key, count] : votes) {
        const auto& [item, offset] = key;
        const auto around = at(item, offset - 1) + count + at(item, offset + 1);
        if (around > best.votes) best = {item, offset, around};
    }
    return best;
}

TEST(LandmarkIndexTest, NamesTheOffsetWithTheMostVotesAroundItAsAnExhaustiveCountDoes) {
    // Few hashes, so that votes crowd together, meet and tie everywhere.
    for (const std::uint32_t hashes : {3U, 12U, 60U}) {
        std::mt19937 random(hashes);
        std::vector<std::vector<Landmark>> items;
        for (std::size_t number = 0; number < 4; ++number) {
            std::vector<Landmark> landmarks(150);
            for (auto& landmark : landmarks)
                landmark = {static_cast<std::uint32_t>(random() % hashes),
                            static_cast<std::uint32_t>(random() % 300)};
            std::ranges::sort(landmarks, {}, &Landmark::time);
            items.push_back(std::move(landmarks));
        }
        const LandmarkIndex index(items);
        std::vector<Landmark> query(40);
        for (auto& landmark : query)
            landmark = {static_cast<std::uint32_t>(random() % hashes),
                        static_cast<std::uint32_t>(random() % 200)};
        std::ranges::sort(query, {}, &Landmark::time);
        QueryVotes votes;
        for (const std::size_t length : {1U, 2U, 7U, 19U, 40U}) {
            const auto prefix = std::span(query).first(length);
            const auto expected = mostVotedByHand(items, prefix);

            const auto grown = index.search(prefix, votes);
            const auto whole = index.search(prefix);

            ASSERT_TRUE(grown && whole) << hashes << " hashes, " << length;
            for (const auto& hit : {*grown, *whole})
                EXPECT_EQ(std::tie(hit.itemIndex, hit.offset, hit.votes),
                          std::tie(expected.itemIndex, expected.offset, expected.votes))
                    << hashes << " hashes, " << length << " landmarks";
        }
    }
}

TEST(LandmarkIndexTest, FindsTheOnlyVotesThatMeetWhereverTheyLie) {
    // A query landmark of one hash votes for frames three apart, each alone; one of another hash
    // votes once more, at one of those frames or the next.
    const auto lone = LandmarkFingerprinter::hashOf(40, 44, 3);
    constexpr std::uint32_t loneVotes = 50;
    const auto meetingAt = [](std::uint32_t number) {
        return LandmarkFingerprinter::hashOf(90, 92, number + 1);
    };
    for (const std::uint32_t step : {0U, 1U}) {
        std::vector<Landmark> item;
        for (std::uint32_t number = 0; number < loneVotes; ++number) {
            item.push_back({lone, 3 * number});
            item.push_back({meetingAt(number), 3 * number + step});
        }
        std::ranges::sort(item, {}, &Landmark::time);
        const LandmarkIndex index({item});
        for (std::uint32_t meeting = 0; meeting < loneVotes; ++meeting) {
            const auto hit = index.search(std::vector<Landmark>{{lone, 0}, {meetingAt(meeting), 0}});

            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->offset, 3 * meeting)
                << "a vote " << step << " frames after the " << meeting << "th";
            EXPECT_EQ(hit->votes, 2U) << "a vote " << step << " frames after the " << meeting << "th";
        }
    }
}

TEST(LandmarkIndexTest, CountsAnItemsVotesNearAnOffset) {
    std::mt19937 random(6);
    const auto items = randomItems(20, 4000, random);
    const LandmarkIndex index(items);
    const auto query = queryOf(items[12], 1500, 20, random);
    QueryVotes votes;
    index.count(query, votes);

    struct Case {
        std::size_t item;
        std::int64_t offset;
        std::int64_t tolerance;
        std::size_t least;
        std::size_t most;
    };
    for (const auto& [item, offset, tolerance, least, most] :
         {Case{12, 1500, 0, 18, 20}, Case{12, 1506, 8, 18, 20}, Case{12, 1506, 3, 0, 2},
          Case{12, 3000, 10, 0, 2}, Case{11, 1500, 10, 0, 2}, Case{12, -5000, 10, 0, 0},
          Case{19, 9000, 10, 0, 0}}) {
        const auto near = index.votesNear(votes, item, offset, tolerance);
        EXPECT_GE(near, least) << item << " at " << offset << " within " << tolerance;
        EXPECT_LE(near, most) << item << " at " << offset << " within " << tolerance;
    }
}

// The query's anchors (frame and band) with a landmark the item holds at `offset` + its frame, give
// or take a frame, three of each band at most, the most over the offsets within `tolerance`: counted
// by looking up every frame.
using HeldLandmarks = std::set<std::pair<std::uint32_t, std::int64_t>>;

HeldLandmarks heldBy(const std::vector<Landmark>& item) {
    HeldLandmarks held;
    for (const auto& landmark : item)
        held.insert({landmark.hash, landmark.time});
    return held;
}

std::size_t anchorsByHand(const HeldLandmarks& held, std::span<const Landmark> query, std::int64_t offset,
                          std::int64_t tolerance) {
    std::size_t most = 0;
    for (auto centre = offset - tolerance; centre <= offset + tolerance; ++centre) {
        std::map<std::size_t, std::set<std::uint32_t>> framesByBand;
        for (const auto& asked : query)
            for (std::int64_t shift = -1; shift <= 1; ++shift)
                if (held.contains({asked.hash, centre + asked.time + shift}))
                    framesByBand[LandmarkFingerprinter::anchorBandOf(asked.hash)].insert(asked.time);
        std::size_t anchors = 0;
        for (const auto& [band, frames] : framesByBand)
            anchors += std::min<std::size_t>(frames.size(), 3);
        most = std::max(most, anchors);
    }
    return most;
}

// The item's landmarks from its frame `offset` on, as a query hears them.
std::vector<Landmark> heardFrom(const std::vector<Landmark>& item, std::uint32_t offset) {
    std::vector<Landmark> query;
    for (const auto& landmark : item)
        if (landmark.time >= offset) query.push_back({landmark.hash, landmark.time - offset});
    return query;
}

TEST(LandmarkIndexTest, AnAnchorCountsOnceHoweverManyOfItsLandmarksAreFound) {
    // One anchor at frame 100 in band 40 paired with three targets, another at frame 100 in band 90,
    // and a third at frame 130 in band 40: three anchors, five landmarks.
    const std::vector<Landmark> item = {{LandmarkFingerprinter::hashOf(40, 44, 3), 100},
                                        {LandmarkFingerprinter::hashOf(40, 50, 7), 100},
                                        {LandmarkFingerprinter::hashOf(40, 30, 9), 100},
                                        {LandmarkFingerprinter::hashOf(90, 95, 2), 100},
                                        {LandmarkFingerprinter::hashOf(40, 41, 5), 130}};
    const LandmarkIndex index({item});
    const auto query = heardFrom(item, 60);
    QueryVotes votes;
    index.count(query, votes);

    EXPECT_EQ(index.votesNear(votes, 0, 60, 0), 5U);
    EXPECT_EQ(index.anchorsNear(query, 0, 60, 0), 3U);
    EXPECT_EQ(index.anchorsNear(std::span(query).first(3), 0, 60, 0), 1U) << "one anchor's three pairs";
}

// A note held on the beat: the anchors of one band, each paired with a target in its band a beat
// later, as unrelated music that holds the note has them too.
TEST(LandmarkIndexTest, ABandCountsThreeAnchorsAtMost) {
    struct Case {
        std::size_t heldBand;
        // The held note's five anchors each in a band of its own, two apart.
        bool bandEach;
        std::size_t anchors;
        const char* what;
    };
    for (const auto& [heldBand, bandEach, anchors, what] :
         {Case{40, false, 6, "five anchors of one band count three, beside three of other bands"},
          Case{40, true, 8, "the same anchors over five bands each count"},
          Case{60, false, 5, "the held note in the band of another anchor: three of that band"}}) {
        std::vector<Landmark> item;
        for (std::uint32_t beat = 0; beat < 5; ++beat) {
            const auto band = heldBand + (bandEach ? 2 * beat : 0);
            item.push_back({LandmarkFingerprinter::hashOf(band, band, 8), 100 + 8 * beat});
        }
        item.push_back({LandmarkFingerprinter::hashOf(60, 64, 3), 104});
        item.push_back({LandmarkFingerprinter::hashOf(80, 70, 5), 110});
        item.push_back({LandmarkFingerprinter::hashOf(100, 101, 2), 120});
        std::ranges::sort(item, {}, &Landmark::time);
        const LandmarkIndex index({item});
        const auto query = heardFrom(item, 60);
        QueryVotes votes;
        index.count(query, votes);

        EXPECT_EQ(index.anchorsNear(query, 0, 60, 0), anchors) << what;
        EXPECT_EQ(index.votesNear(votes, 0, 60, 0), 8U) << "each anchor's vote counts: " << what;
    }
}

TEST(LandmarkIndexTest, CountsTheAnchorsFoundNearAnOffsetAsAnExhaustiveCountDoes) {
    // Few hashes, so that each hash holds hundreds of postings spread over many words of the index,
    // most of them passed over on the way to the ones near the offset; over many bands, so that few
    // anchors share one.
    std::mt19937 random(8);
    std::vector<std::vector<Landmark>> items;
    for (std::size_t number = 0; number < 6; ++number) {
        std::vector<Landmark> landmarks(6000);
        for (auto& landmark : landmarks)
            landmark = {LandmarkFingerprinter::hashOf(random() % 64, 0, random() % 4),
                        static_cast<std::uint32_t>(random() % 6000)};
        std::ranges::sort(landmarks, {}, &Landmark::time);
        items.push_back(std::move(landmarks));
    }
    const LandmarkIndex index(items);
    const auto query = queryOf(items[3], 2500, 40, random);

    struct Case {
        std::size_t item;
        std::int64_t offset;
        std::int64_t tolerance;
    };
    for (const auto& [item, offset, tolerance] :
         {Case{3, 2500, 0}, Case{3, 2500, 4}, Case{3, 2504, 2}, Case{3, 0, 0}, Case{2, 2500, 4},
          Case{0, -300, 4}, Case{5, 5900, 4}, Case{5, 7000, 4}}) {
        const auto counted = index.anchorsNear(query, item, offset, tolerance);
        EXPECT_EQ(counted, anchorsByHand(heldBy(items[item]), query, offset, tolerance))
            << item << " at " << offset << " within " << tolerance;
    }
    // Every offset of one item, so that the postings wanted lie everywhere in their words.
    const auto held = heldBy(items[4]);
    for (std::int64_t offset = -500; offset < 6500; ++offset)
        ASSERT_EQ(index.anchorsNear(query, 4, offset, 0), anchorsByHand(held, query, offset, 0)) << offset;
    EXPECT_EQ(index.anchorsNear(std::vector<Landmark>{}, 3, 2500, 4), 0U);
}

// A chorus heard twice names its song: the evidence is as strong at either offset, and the lookup
// places the query at one of them.
TEST(LandmarkIndexTest, AnItemThatRepeatsThePassageIsNamedAtOneOfItsOffsets) {
    std::mt19937 random(5);
    auto item = randomLandmarks(2000, 2000, random);
    const auto passage = std::vector<Landmark>(item.begin(), item.begin() + 400);
    for (const auto& landmark : passage)
        item.push_back({landmark.hash, landmark.time + 3000});
    const auto catalog = catalogOf({randomLandmarks(2000, 2000, random), item});
    std::vector<Landmark> query;
    for (const auto& landmark : passage)
        if (landmark.time >= 100 && query.size() < 30) query.push_back({landmark.hash, landmark.time - 100});

    const auto hit = catalog.landmarks().search(query);

    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->itemIndex, 1U);
    EXPECT_TRUE(std::abs(hit->offset - 100) <= 1 || std::abs(hit->offset - 3100) <= 1) << hit->offset;
    EXPECT_TRUE(clearsBar(catalog, landmarkEvidence(catalog, query, *hit)));
    for (const std::int64_t repeat : {100, 3100})
        EXPECT_GE(catalog.landmarks().anchorsNear(query, 1, repeat, 1), 25U) << repeat;
}

// The test catalogue's songs with their landmarks as the catalogue stores them.
const LandmarkIndex& songLandmarks() {
    return TestCatalog::shared().index()->landmarks();
}

std::vector<Landmark> queryLandmarks(std::span<const float> audio, int sampleRate = TestCatalog::sampleRate) {
    return LandmarkFingerprinter::landmarks(toInt16(audio), sampleRate,
                                            LandmarkFingerprinter::Density::query);
}

TEST(LandmarkIndexTest, FindsASongInARoomOrInNoiseAsLoudAsTheMusic) {
    const auto& catalog = TestCatalog::shared();
    constexpr MeasuredRoom room{0.5, 0, 3};
    struct Case {
        bool inRoom;
        std::optional<double> snr;
    };
    for (const auto& [inRoom, snr] : {Case{true, std::nullopt}, Case{false, 0.0}}) {
        auto audio = excerpt(catalog.song(3), 9, 9);
        if (inRoom) audio = room.apply(audio, TestCatalog::sampleRate);
        audio = excerpt(audio, 1, 8);
        if (snr) addWhiteNoise(audio, *snr, 11);

        const auto query = queryLandmarks(audio);

        const auto hit = songLandmarks().search(query);

        ASSERT_TRUE(hit) << inRoom;
        // Over 8 s the anchors alone fall short of the bar here (a score of 7.7 in the room, 5.2 in
        // the noise, against 9.5); with the fingerprint compared where they place the query, as the
        // session weighs a landmark hit, they clear it.
        const auto evidence =
            evidenceAtLandmarkHit(*catalog.index(), query,
                                  Fingerprinter::fingerprint(toInt16(audio), TestCatalog::sampleRate), *hit);
        EXPECT_TRUE(clearsBar(*catalog.index(), evidence))
            << inRoom << ": " << evidence.score() << " against " << MatchEvidence::bar(*catalog.index());
        EXPECT_EQ(hit->itemIndex, 3U);
        EXPECT_NEAR(static_cast<double>(hit->offset) * LandmarkFingerprinter::frameSeconds(), 10, 0.05);
    }
}

TEST(LandmarkIndexTest, RefusesUnrelatedMusicAndNoise) {
    std::vector<float> noise(10 * TestCatalog::sampleRate, 0.0F);
    std::mt19937 random(9);
    std::normal_distribution<float> sample(0, 0.1F);
    for (auto& value : noise)
        value = sample(random);
    const auto& catalog = *TestCatalog::shared().index();
    for (const auto& audio : {TestCatalog::unrelatedSong(10, 0), TestCatalog::unrelatedSong(10, 3), noise}) {
        const auto query = queryLandmarks(audio);
        const auto hit = songLandmarks().search(query);
        if (!hit) continue;
        const auto evidence = landmarkEvidence(catalog, query, *hit);
        EXPECT_FALSE(clearsBar(catalog, evidence))
            << evidence.score() << " against " << MatchEvidence::bar(catalog);
    }
}

// A minute of silence first: frames each a fraction of a sample off the grid's times would be
// several frames off by then, and most of a second by the end of a long recording.
TEST(LandmarkFingerprinterTest, AudioAtAnotherSampleRateGivesTheSameLandmarksAtTheSameTimes) {
    auto song = generateSong(77, 8, 44100);
    song.insert(song.begin(), 60 * 44100, 0.0F);
    const auto reference =
        LandmarkFingerprinter::landmarks(toInt16(song), 44100, LandmarkFingerprinter::Density::reference);
    std::vector<float> resampled(song.size() * 48000 / 44100);
    for (std::size_t sample = 0; sample < resampled.size(); ++sample) {
        const double at = static_cast<double>(sample) * 44100.0 / 48000.0;
        const auto before = static_cast<std::size_t>(at);
        const auto after = std::min(before + 1, song.size() - 1);
        const auto fraction = static_cast<float>(at - static_cast<double>(before));
        resampled[sample] = (1 - fraction) * song[before] + fraction * song[after];
    }
    const auto query =
        LandmarkFingerprinter::landmarks(toInt16(resampled), 48000, LandmarkFingerprinter::Density::query);
    ASSERT_GT(reference.size(), 100U);

    std::set<std::tuple<std::uint32_t, std::uint32_t>> found;
    for (const auto& landmark : query)
        for (const int jitter : {-1, 0, 1})
            found.emplace(landmark.hash, landmark.time + static_cast<std::uint32_t>(jitter));
    const auto shared = std::ranges::count_if(reference, [&](const Landmark& landmark) {
        return found.contains({landmark.hash, landmark.time});
    });

    // Chance shares almost none; interpolation and the other rate's analysis move some peaks.
    EXPECT_GT(static_cast<double>(shared), 0.35 * static_cast<double>(reference.size()))
        << shared << " of " << reference.size();
}

TEST(LandmarkFingerprinterTest, StreamedAudioGivesTheLandmarksOfTheWhole) {
    const auto audio = toInt16(TestCatalog::unrelatedSong(6, 1));
    const auto byTime = [](std::vector<Landmark> unsorted) {
        std::ranges::sort(unsorted, {},
                          [](const Landmark& landmark) { return std::pair(landmark.time, landmark.hash); });
        return unsorted;
    };
    for (const auto density :
         {LandmarkFingerprinter::Density::query, LandmarkFingerprinter::Density::reference}) {
        const auto whole = LandmarkFingerprinter::landmarks(audio, TestCatalog::sampleRate, density);
        LandmarkFingerprinter streamed(TestCatalog::sampleRate, density);
        std::vector<Landmark> landmarks;
        for (std::size_t start = 0; start < audio.size(); start += 1000) {
            streamed.feed(std::span(audio).subspan(start, std::min<std::size_t>(1000, audio.size() - start)));
            const auto taken = streamed.takeLandmarks();
            landmarks.insert(landmarks.end(), taken.begin(), taken.end());
        }
        streamed.finish();
        const auto rest = streamed.takeLandmarks();
        landmarks.insert(landmarks.end(), rest.begin(), rest.end());

        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(byTime(landmarks), byTime(whole));
    }
}

TEST(LandmarkFingerprinterTest, AReferenceKeepsItsStrongestPeaksUpToTheBudgetOfEachSecond) {
    const auto audio = toInt16(generateSong(21, 10, 44100));
    const auto reference =
        LandmarkFingerprinter::landmarks(audio, 44100, LandmarkFingerprinter::Density::reference);
    const auto query = LandmarkFingerprinter::landmarks(audio, 44100, LandmarkFingerprinter::Density::query);
    // An anchor is a frame and the band held in the hash's high bits.
    const auto anchorsOf = [](const std::vector<Landmark>& landmarks) {
        std::set<std::pair<std::uint32_t, std::uint32_t>> anchors;
        for (const auto& landmark : landmarks)
            anchors.emplace(landmark.time, landmark.hash >> 12);
        return anchors;
    };
    const auto referenceAnchors = anchorsOf(reference);
    const auto queryAnchors = anchorsOf(query);
    const auto framesPerSecond =
        static_cast<std::uint32_t>(std::lround(1 / LandmarkFingerprinter::frameSeconds()));
    std::map<std::uint32_t, std::size_t> anchorsPerSecond;
    for (const auto& [frame, band] : referenceAnchors)
        ++anchorsPerSecond[frame / framesPerSecond];
    for (const auto& [second, anchors] : anchorsPerSecond)
        EXPECT_LE(anchors, LandmarkFingerprinter::referencePeaksPerSecond) << "second " << second;
    // The kept peaks are nearly all among the strongest the query keeps of its own, and music has
    // more of them than the budget.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shared;
    std::ranges::set_intersection(queryAnchors, referenceAnchors, std::back_inserter(shared));
    EXPECT_GE(shared.size(), referenceAnchors.size() * 9 / 10);
    EXPECT_GT(queryAnchors.size(), referenceAnchors.size() * 3 / 2);
}

// Many tones at once give more peaks than a query keeps; each quarter second (10 frames) keeps its
// 11 loudest, whichever stretch of the audio they fall in.
TEST(LandmarkFingerprinterTest, AQueryKeepsItsLoudestPeaksOfEachQuarterSecond) {
    constexpr int rate = 11'025;
    constexpr double bandHertz = rate / 512.0;
    constexpr std::size_t toneCount = 14;
    // Tones two peak reaches apart, the louder higher up, all sounding in bursts of four frames in
    // eight, so that each burst holds a peak of every tone.
    const auto bandOf = [](std::size_t tone) { return static_cast<std::uint32_t>(20 + 14 * tone); };
    std::vector<float> audio(3 * rate);
    for (std::size_t sample = 0; sample < audio.size(); ++sample) {
        const double seconds = static_cast<double>(sample) / rate;
        const auto frame = static_cast<std::size_t>(seconds / LandmarkFingerprinter::frameSeconds());
        if (frame % 8 >= 4) continue;
        double value = 0;
        for (std::size_t tone = 0; tone < toneCount; ++tone)
            value += 0.01 * (1 + static_cast<double>(tone)) *
                     std::sin(2 * std::numbers::pi * bandOf(tone) * bandHertz * seconds);
        audio[sample] = static_cast<float>(value);
    }
    const auto landmarks =
        LandmarkFingerprinter::landmarks(toInt16(audio), rate, LandmarkFingerprinter::Density::query);
    std::map<std::uint32_t, std::set<std::pair<std::uint32_t, std::uint32_t>>> anchorsByStretch;
    std::set<std::uint32_t> bands;
    for (const auto& landmark : landmarks) {
        const auto band = static_cast<std::uint32_t>(LandmarkFingerprinter::anchorBandOf(landmark.hash));
        anchorsByStretch[landmark.time / 10].emplace(landmark.time, band);
        bands.insert(band);
    }
    ASSERT_GT(anchorsByStretch.size(), 8U);
    for (const auto& [stretch, anchors] : anchorsByStretch)
        EXPECT_LE(anchors.size(), 11U) << "stretch " << stretch;
    // The softest tones hold no anchors: the loudest peaks take the budget.
    EXPECT_FALSE(bands.empty());
    EXPECT_GE(*bands.begin(), bandOf(4) - 1);
}

constexpr int gridRate = 11'025;
constexpr std::uint32_t loudBand = 46;

// Three seconds at the rate of the landmarks' grid: a tone in `loudBand` at `loudness(seconds)` and,
// while `softSounds(seconds)`, a tone 20 dB below its full loudness in `softBand`.
template <typename Loudness, typename SoftSounds>
std::vector<float> loudAndSoftTones(std::uint32_t softBand, Loudness loudness, SoftSounds softSounds) {
    constexpr double bandHertz = gridRate / 512.0;
    const auto tone = [](std::uint32_t band, double seconds) {
        return std::sin(2 * std::numbers::pi * band * bandHertz * seconds);
    };
    std::vector<float> audio(3 * gridRate);
    for (std::size_t sample = 0; sample < audio.size(); ++sample) {
        const double seconds = static_cast<double>(sample) / gridRate;
        audio[sample] = static_cast<float>(0.4 * loudness(seconds) * tone(loudBand, seconds) +
                                           (softSounds(seconds) ? 0.04 * tone(softBand, seconds) : 0.0));
    }
    return audio;
}

// After a silence a loud note dies away at 60 dB a second, as in a room, while soft notes 20 dB below
// it sound seven bands above. The decay stays above its band's average of the last second for a
// while: in a reference it hides the soft notes' peaks for as long as it is the louder, in a query
// it hides none.
TEST(LandmarkFingerprinterTest, AQueryFindsPeaksInTheDecayOfALouderSoundThatHidesAReferencesPeaks) {
    constexpr double noteStart = 1.0;
    constexpr double decayStart = 1.05;
    constexpr std::uint32_t softBand = 53;
    const auto audio = loudAndSoftTones(
        softBand,
        [](double seconds) {
            return seconds < noteStart    ? 0.0
                   : seconds < decayStart ? 1.0
                                          : std::pow(10.0, -3 * (seconds - decayStart));
        },
        [](double seconds) { return seconds >= 1.1 && std::fmod(seconds - 1.1, 0.1) < 0.05; });
    // The decay falls below the soft notes a third of a second in.
    const auto frameAt = [](double seconds) {
        return static_cast<std::uint32_t>(seconds / LandmarkFingerprinter::frameSeconds());
    };
    const auto softAnchorsInDecay = [&](LandmarkFingerprinter::Density density) {
        std::set<std::uint32_t> frames;
        for (const auto& landmark : LandmarkFingerprinter::landmarks(toInt16(audio), gridRate, density)) {
            const auto band = landmark.hash >> 12;
            if (band + 1 >= softBand && band <= softBand + 1 && landmark.time >= frameAt(decayStart + 0.15) &&
                landmark.time <= frameAt(decayStart + 0.35))
                frames.insert(landmark.time);
        }
        return frames.size();
    };

    EXPECT_EQ(softAnchorsInDecay(LandmarkFingerprinter::Density::reference), 0U);
    EXPECT_GT(softAnchorsInDecay(LandmarkFingerprinter::Density::query), 0U);
}

// A soft note comes and goes nine bands above a louder one that sounds throughout. Its peaks lie
// within a reference peak's reach of the louder note, which hides them, and beyond a query peak's:
// in noise the patch of noise that is loudest near a reference's peak would hide it as well.
TEST(LandmarkFingerprinterTest, AQueryFindsThePeaksOfASoftNoteBesideALouderOneThatHidesThemInAReference) {
    constexpr std::uint32_t softBand = 55;
    const auto audio = loudAndSoftTones(
        softBand, [](double) { return 1.0; }, [](double seconds) { return std::fmod(seconds, 0.3) < 0.1; });
    const auto softAnchors = [&](LandmarkFingerprinter::Density density) {
        std::size_t anchors = 0;
        for (const auto& landmark : LandmarkFingerprinter::landmarks(toInt16(audio), gridRate, density)) {
            const auto band = landmark.hash >> 12;
            if (band + 1 >= softBand && band <= softBand + 1) ++anchors;
        }
        return anchors;
    };

    EXPECT_EQ(softAnchors(LandmarkFingerprinter::Density::reference), 0U);
    EXPECT_GT(softAnchors(LandmarkFingerprinter::Density::query), 0U);
}

} // namespace
} // namespace platform
