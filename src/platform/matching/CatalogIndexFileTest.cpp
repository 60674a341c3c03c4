/*
 * Checks that an index read from its file answers lookups just as one built in memory, and that a
 * file which cannot be used is refused for the right reason and replaced. CatalogLoader writes the
 * index file beside a small SQLite catalogue, the tests damage or age it, and openIndexFile and a
 * loader then read it again. Indexes are compared through the results of a fixed set of queries
 * rather than through their arrays. HeldChecks keeps the loader's checksum checks back until a
 * test runs them, so the time before a check can be tested without threads or waiting.
 */
#include "platform/matching/CatalogIndexFile.h"

#include "platform/matching/CatalogLoader.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/TestCatalog.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Refusal = CatalogIndexFile::Refusal;

// What a lookup of each kind tells about one query, through the index's own lookups.
struct Lookups {
    std::optional<CatalogHit> fingerprint;
    std::optional<double> unrelatedRate;
    std::optional<CatalogHit> comparedAt;
    std::optional<LandmarkHit> landmarks;
    // Stays 0 without a landmark hit, whereas anchorsNear is counted for each query.
    std::size_t votesNear = 0;
    std::size_t anchorsNear = 0;
};

// Two empty results are equal, an empty one and a hit are not. The rates are compared exactly,
// without a tolerance: indexes with the same contents do the same arithmetic on them.
bool sameHit(const std::optional<CatalogHit>& left, const std::optional<CatalogHit>& right) {
    if (!left || !right) return left.has_value() == right.has_value();
    return left->itemIndex == right->itemIndex && left->offset == right->offset &&
           left->comparedItems == right->comparedItems && left->bitErrorRate == right->bitErrorRate &&
           left->counting == right->counting;
}

bool sameHit(const std::optional<LandmarkHit>& left, const std::optional<LandmarkHit>& right) {
    if (!left || !right) return left.has_value() == right.has_value();
    return left->itemIndex == right->itemIndex && left->offset == right->offset &&
           left->votes == right->votes;
}

struct Query {
    std::vector<std::uint32_t> fingerprint;
    std::vector<Landmark> landmarks;
};

// Excerpts of every catalogued song in noise, and a song the catalogue does not hold.
const std::vector<Query>& queries() {
    static const std::vector<Query> all = [] {
        const auto& catalog = TestCatalog::shared();
        std::vector<std::vector<float>> excerpts;
        for (std::size_t song = 0; song < TestCatalog::songCount; ++song) {
            auto audio = excerpt(catalog.song(song), 4.0 + static_cast<double>(song), 8);
            addWhiteNoise(audio, 3, static_cast<std::uint32_t>(song));
            excerpts.push_back(std::move(audio));
        }
        excerpts.push_back(TestCatalog::unrelatedSong(8));
        std::vector<Query> result;
        for (const auto& audio : excerpts) {
            const auto samples = toInt16(audio);
            result.push_back({Fingerprinter::fingerprint(samples, TestCatalog::sampleRate),
                              LandmarkFingerprinter::landmarks(samples, TestCatalog::sampleRate,
                                                               LandmarkFingerprinter::Density::query)});
        }
        return result;
    }();
    return all;
}

// Takes each kind of lookup through the index, feeding the hit of one into the next, so that the
// arrays of fingerprints and of landmarks are both read.
std::vector<Lookups> lookUp(const CatalogIndex& index) {
    std::vector<Lookups> results;
    for (const auto& query : queries()) {
        Lookups lookups;
        lookups.fingerprint = index.search(query.fingerprint);
        if (lookups.fingerprint) {
            lookups.unrelatedRate = index.unrelatedRate(query.fingerprint, *lookups.fingerprint);
            // compareAt takes seconds, so the hit's offset in items is multiplied by the length of
            // an item. It starts from the alignment the search found and should come to the same
            // place in both indexes.
            lookups.comparedAt = index.compareAt(query.fingerprint, lookups.fingerprint->itemIndex,
                                                 static_cast<double>(lookups.fingerprint->offset) *
                                                     Fingerprinter::itemSeconds());
        }
        // New for each query: votes carried over would be taken for those of an earlier part of
        // the same query.
        QueryVotes votes;
        lookups.landmarks = index.landmarks().search(query.landmarks, votes);
        if (lookups.landmarks)
            lookups.votesNear = index.landmarks().votesNear(votes, lookups.landmarks->itemIndex,
                                                            lookups.landmarks->offset, 2);
        // Counted at the hit, or where the first item starts when there is none, so that a damaged
        // file whose lookups find nothing is read by the count too.
        lookups.anchorsNear = index.landmarks().anchorsNear(
            query.landmarks, lookups.landmarks ? lookups.landmarks->itemIndex : 0,
            lookups.landmarks ? lookups.landmarks->offset : 0, 2);
        results.push_back(lookups);
    }
    return results;
}

// The items must match in order as well, since hits name them by position. A failed ASSERT leaves
// this helper but not the test that called it.
void expectSameLookups(const CatalogIndex& expected, const CatalogIndex& actual) {
    ASSERT_EQ(expected.items(), actual.items());
    const auto wanted = lookUp(expected);
    const auto found = lookUp(actual);
    ASSERT_EQ(wanted.size(), found.size());
    for (std::size_t query = 0; query < wanted.size(); ++query) {
        EXPECT_TRUE(sameHit(wanted[query].fingerprint, found[query].fingerprint)) << query;
        EXPECT_EQ(wanted[query].unrelatedRate, found[query].unrelatedRate) << query;
        EXPECT_TRUE(sameHit(wanted[query].comparedAt, found[query].comparedAt)) << query;
        EXPECT_TRUE(sameHit(wanted[query].landmarks, found[query].landmarks)) << query;
        EXPECT_EQ(wanted[query].votesNear, found[query].votesNear) << query;
        EXPECT_EQ(wanted[query].anchorsNear, found[query].anchorsNear) << query;
    }
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The stream is a temporary, closed at the end of the statement, so the new contents are written
// out before the file is next opened.
void replaceContents(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// Reversing the entries gives a catalogue with as many items but another order, which the checksum
// of the identifiers can tell.
void fillCatalogue(const std::filesystem::path& catalogue, bool reversed = false) {
    CatalogStore store(catalogue);
    auto entries = TestCatalog::shared().entries();
    if (reversed) std::ranges::reverse(entries);
    for (const auto& entry : entries)
        store.add(entry.item, entry.fingerprint, std::nullopt, entry.landmarks);
}

// SQLite keeps its write-ahead log and shared memory in files beside the database, which must go
// with it or they would be found by the next catalogue of that name. The index file is left in
// place.
void removeCatalogue(const std::filesystem::path& catalogue) {
    for (const auto* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(catalogue.string() + suffix);
}

// Opens the file directly, without a loader, which would replace a file it could not use and hide
// the refusal.
CatalogIndexFile::Opening openIndexFile(const std::filesystem::path& catalogue) {
    auto listing = CatalogStore::list(catalogue);
    return CatalogIndexFile::open(CatalogIndexFile::pathFor(catalogue), listing.revision,
                                  std::move(listing.items));
}

// Why the file cannot be used, once its checksum has been read as well.
Refusal refusalOf(const CatalogIndexFile::Opening& opening) {
    // The default stop token never requests a stop, so the check gives a result and value() does
    // not throw. The check of a refused file is empty, hence the look at the index first.
    return opening.index ? opening.check({}).value() : opening.refusal;
}

// Runs the checks a loader starts when the test says so.
class HeldChecks {
public:
    CatalogLoader::CheckRunner runner() {
        // The runner keeps a pointer to this object, so HeldChecks has to outlive the loader's use
        // of it; the tests declare it before the loader.
        return [this](std::function<void()> check) { held_.push_back(std::move(check)); };
    }
    void runAll() {
        // The list is emptied before the checks run, so one that leads to another check does not
        // disturb the loop; the new one waits for the next call.
        for (const auto& check : std::exchange(held_, {}))
            check();
    }

private:
    std::vector<std::function<void()>> held_;
};

// The bytes of one of the arrays an index file holds, where its header says they lie: after the
// tag, the version, the count of arrays, the revision, the count of items, the identifiers' checksum,
// the file's size and the arrays' checksum, each array's offset and size.
std::span<char> arrayIn(std::string& file, std::size_t number) {
    // The sizes of the fields before the extents: 8 + 4 + 4 + 8 + 8 + 8 + 8 + 8 = 56. An extent
    // takes 16 bytes, so that of array 3 has its offset at 104 and its size at 112. The result
    // points into the string and is lost if the string is resized.
    constexpr std::size_t firstExtent = 56;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::memcpy(&offset, file.data() + firstExtent + 16 * number, sizeof(offset));
    std::memcpy(&size, file.data() + firstExtent + 16 * number + 8, sizeof(size));
    return std::span(file).subspan(offset, size);
}

// Where in an index file each array lies.
enum IndexArray : std::size_t { fingerprintPostings = 3, landmarkStarts = 4, landmarkBits = 7 };

// Every lookup names an item of the catalogue, or none.
void expectLookupsWithinTheCatalogue(const CatalogIndex& index) {
    for (const auto& lookups : lookUp(index)) {
        if (lookups.fingerprint) {
            EXPECT_LT(lookups.fingerprint->itemIndex, index.size());
        }
        if (lookups.landmarks) {
            EXPECT_LT(lookups.landmarks->itemIndex, index.size());
        }
    }
}

// The index that others are measured against, made from the stored entries without touching the
// index file.
CatalogIndex builtIndex(const std::filesystem::path& catalogue) {
    return CatalogIndex(CatalogStore::read(catalogue).entries);
}

class CatalogIndexFileTest : public testing::Test {
protected:
    void SetUp() override { fillCatalogue(catalogue); }

    // The paths below are initialised from the directory, so it must be declared before them.
    TemporaryDirectory directory{"catalog-index"};
    std::filesystem::path catalogue = directory.path() / "catalog.sqlite";
    // Spelled out instead of taken from pathFor, so that the tests also notice a change of the
    // name.
    std::filesystem::path indexFile = directory.path() / "catalog.sqlite.index";
};

TEST_F(CatalogIndexFileTest, LooksUpFromTheMappedFileAsTheIndexBuiltInMemoryDoes) {
    const auto loaded = CatalogLoader(catalogue).load();

    ASSERT_TRUE(std::filesystem::exists(indexFile));
    const auto opening = openIndexFile(catalogue);
    ASSERT_EQ(refusalOf(opening), Refusal::none);
    const auto built = builtIndex(catalogue);
    expectSameLookups(built, *opening.index);
    expectSameLookups(built, *loaded);
    // Two indexes that find nothing would compare as equal, so at least the first song has to be
    // found by both kinds of lookup.
    const auto found = lookUp(built).front();
    EXPECT_TRUE(found.fingerprint && found.landmarks);
}

// Each case starts from a good file, damages it, and expects one refusal from the file itself and
// then a loader that recovers. Damage to the header or the length shows as the file is opened; a
// bit flipped in the arrays may show only in the checksum, which refusalOf reads as well.
TEST(CatalogIndexFileDamageTest, BuildsTheIndexAgainFromAFileItCannotUse) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& catalogue, const std::filesystem::path& indexFile)>
            damage;
        Refusal refusal;
    };
    // Reads the whole file, changes it in memory and writes it back, so a change can also shorten
    // it.
    const auto edit = [](const std::filesystem::path& file, const std::function<void(std::string&)>& change) {
        auto contents = contentsOf(file);
        change(contents);
        replaceContents(file, contents);
    };
    const auto editIndex = [&](std::function<void(std::string&)> change) {
        return [&edit, change](const std::filesystem::path&, const std::filesystem::path& file) {
            edit(file, change);
        };
    };
    // Several cases fix the order of the checks in open. A cut to 40 bytes keeps the tag but not
    // the 192-byte header, so it is truncated rather than of unknown format. Byte 8 belongs to the
    // version, whose change also breaks the header's checksum but must be reported as another
    // version. Byte 16 belongs to the revision, and its change must count as damage and not as a
    // stale file.
    const std::vector<Case> cases = {
        {"removed", [](auto&, const auto& file) { std::filesystem::remove(file); }, Refusal::missing},
        {"empty", editIndex([](std::string& bytes) { bytes.clear(); }), Refusal::truncated},
        {"cut inside its header", editIndex([](std::string& bytes) { bytes.resize(40); }),
         Refusal::truncated},
        {"cut inside its arrays", editIndex([](std::string& bytes) { bytes.resize(bytes.size() / 2); }),
         Refusal::truncated},
        {"short of its last byte", editIndex([](std::string& bytes) { bytes.pop_back(); }),
         Refusal::truncated},
        {"another kind of file", editIndex([](std::string& bytes) { bytes[0] = 'X'; }),
         Refusal::unknownFormat},
        {"another version", editIndex([](std::string& bytes) { ++bytes[8]; }), Refusal::otherVersion},
        {"a changed header", editIndex([](std::string& bytes) { bytes[16] ^= 1; }), Refusal::damaged},
        {"a flipped bit in its arrays", editIndex([](std::string& bytes) { bytes[bytes.size() / 2] ^= 4; }),
         Refusal::damaged},
        // Damage that a lookup made before the checksum is read would follow outside the arrays.
        {"landmark bits all clear, as if every hash's frames ran on past its own",
         editIndex([](std::string& bytes) { std::ranges::fill(arrayIn(bytes, landmarkBits), 0); }),
         Refusal::damaged},
        {"landmark items all starting at frame 0, so that every frame lies past the last item",
         editIndex([](std::string& bytes) { std::ranges::fill(arrayIn(bytes, landmarkStarts), 0); }),
         Refusal::damaged},
        {"fingerprint postings all at one position, which votes for one alignment many times per item",
         editIndex([](std::string& bytes) { std::ranges::fill(arrayIn(bytes, fingerprintPostings), 0); }),
         Refusal::damaged},
        {"made before the catalogue changed",
         [](const auto& catalogue, auto&) {
             // The entry replaces itself unchanged, so the file has to be refused although no
             // fingerprint differs.
             const auto& entry = TestCatalog::shared().entries().front();
             CatalogStore(catalogue).replace(entry.item, entry.fingerprint, std::nullopt, entry.landmarks);
         },
         Refusal::stale},
        {"made from another catalogue at the same revision",
         [](const auto& catalogue, auto&) {
             // The index file outlives its catalogue here and meets one with the same songs in
             // reverse, where its item positions would name the wrong songs.
             removeCatalogue(catalogue);
             fillCatalogue(catalogue, true);
         },
         Refusal::stale},
    };
    TemporaryDirectory directory{"catalog-index-damage"};
    const auto catalogue = directory.path() / "catalog.sqlite";
    const auto indexFile = CatalogIndexFile::pathFor(catalogue);
    for (const auto& [name, damage, refusal] : cases) {
        SCOPED_TRACE(name);
        fillCatalogue(catalogue);
        CatalogLoader(catalogue).load();
        damage(catalogue, indexFile);
        // Asked before the loader below, which puts a new file in the place of the damaged one.
        EXPECT_EQ(refusalOf(openIndexFile(catalogue)), refusal);

        HeldChecks checks;
        CatalogLoader loader(catalogue, checks.runner());
        // The held check has not run yet, so this load may use arrays whose damage is still
        // unknown. Its lookups may find the wrong thing but must name items that exist.
        expectLookupsWithinTheCatalogue(*loader.load());
        checks.runAll();
        // By this load the file must have been replaced, whether it was refused on opening or by
        // the check just run.
        const auto reloaded = loader.load();

        const auto rebuilt = openIndexFile(catalogue);
        ASSERT_EQ(refusalOf(rebuilt), Refusal::none);
        const auto current = builtIndex(catalogue);
        expectSameLookups(current, *reloaded);
        expectSameLookups(current, *rebuilt.index);
        // The index file stays until the next case's load uses or replaces it.
        removeCatalogue(catalogue);
    }
}

// The bit is flipped in the middle of the landmark bits, damage that opening does not notice, so
// the loader goes on giving out that index until the check reports it.
TEST_F(CatalogIndexFileTest, UsesAFileWhoseArraysAreDamagedUntilItsCheckHasRun) {
    CatalogLoader(catalogue).load();
    auto contents = contentsOf(indexFile);
    const auto bits = arrayIn(contents, landmarkBits);
    bits[bits.size() / 2] ^= 4;
    replaceContents(indexFile, contents);
    HeldChecks checks;
    CatalogLoader loader(catalogue, checks.runner());

    const auto unchecked = loader.load();
    EXPECT_EQ(refusalOf(openIndexFile(catalogue)), Refusal::damaged);
    // The same pointer: a load made while the check is pending does not open the file again.
    EXPECT_EQ(loader.load(), unchecked);
    checks.runAll();
    const auto rebuilt = loader.load();

    // The old index is still held by unchecked, so a new one cannot reuse its address and the
    // pointers really tell them apart.
    EXPECT_NE(rebuilt, unchecked);
    EXPECT_EQ(loader.load(), rebuilt);
    expectSameLookups(builtIndex(catalogue), *rebuilt);
    EXPECT_EQ(refusalOf(openIndexFile(catalogue)), Refusal::none);
}

// The stop is requested before the check starts, so it ends before its first read. The second call
// shows that a stopped check leaves nothing behind: each run sums the arrays from the start.
TEST_F(CatalogIndexFileTest, ACheckStoppedBeforeItEndsTellsNothing) {
    CatalogLoader(catalogue).load();
    const auto opening = openIndexFile(catalogue);
    std::stop_source stop;
    stop.request_stop();

    EXPECT_EQ(opening.check(stop.get_token()), std::nullopt);
    EXPECT_EQ(opening.check({}), Refusal::none);
}

// A hundred bytes stand for a write cut short inside the header. Opening the finished index
// removes them and still accepts the index.
TEST_F(CatalogIndexFileTest, RemovesATemporaryFileLeftByAnUnfinishedWrite) {
    CatalogLoader(catalogue).load();
    const auto temporary = CatalogIndexFile::temporaryPathFor(indexFile);
    replaceContents(temporary, contentsOf(indexFile).substr(0, 100));

    EXPECT_EQ(refusalOf(openIndexFile(catalogue)), Refusal::none);
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(CatalogIndexFileTest, LooksUpFromMemoryWhenTheIndexFileCannotBeWritten) {
    // A directory under the index file's name makes the final rename fail after the temporary file
    // has been written, which covers the removal of that file too. The loader must still return a
    // working index.
    std::filesystem::create_directory(indexFile);

    const auto loaded = CatalogLoader(catalogue).load();

    expectSameLookups(builtIndex(catalogue), *loaded);
    EXPECT_TRUE(std::filesystem::is_directory(indexFile));
    EXPECT_FALSE(std::filesystem::exists(CatalogIndexFile::temporaryPathFor(indexFile)));
}

TEST(CatalogIndexFilePathTest, SitsBesideTheCatalogueUnderItsName) {
    EXPECT_EQ(CatalogIndexFile::pathFor("/music/catalog.sqlite"), "/music/catalog.sqlite.index");
}

} // namespace
} // namespace platform
