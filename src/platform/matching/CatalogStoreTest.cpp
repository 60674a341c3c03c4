/*
 * Exercises the catalogue through real SQLite files in a temporary directory: round trips,
 * migration from the first schema, refused changes and unreadable files. Most checks write through
 * a CatalogStore and then look at the result through its static readers, which open the file
 * separately. Exact revision numbers show which operations count as changes. The last two tests
 * put a CatalogLoader on the same path to check when it reloads and which error it reports.
 */
#include "platform/matching/CatalogStore.h"

#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogLoader.h"
#include "platform/matching/MatchingError.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace platform {
namespace {

// Sets every optional detail, so a column that is bound or read in the wrong place shows up as a
// mismatch.
CatalogItem fullItem() {
    return CatalogItem{"ID-1", "Title", "Artist",
                       MediaItemDetails{.isrc = "USRC17607839",
                                        .genres = {"Pop", "Rock"},
                                        .artworkURL = "https://example.com/art.jpg",
                                        .appleMusicID = "1440857781",
                                        .appleMusicURL = "https://music.apple.com/song/1440857781",
                                        .albumTitle = "Album",
                                        .releaseDate = "1999-12-31",
                                        .duration = 215.5}};
}

// Leaves the details at their defaults, the counterpart to fullItem: absent values must come back
// absent and not as empty text or zero.
CatalogItem sparseItem() {
    CatalogItem item;
    item.identifier = "ID-2";
    item.title = "Only Title";
    item.artist = "Only Artist";
    return item;
}

// Values chosen for the byte encoding: two have the top bit set, which a signed shift could spoil,
// and 0x12345678 has four different bytes, so a wrong byte order would show.
const std::vector<std::uint32_t> fingerprint = {0, 1, 0xFFFFFFFF, 0x80000001, 0x12345678};

class CatalogStoreTest : public testing::Test {
protected:
    // Declared before path, whose initialiser uses it. The nested folder does not exist at first,
    // so opening a store has to create it.
    TemporaryDirectory directory{"catalog"};
    std::filesystem::path path = directory.path() / "nested" / "catalog.sqlite";
};

// The inner scope destroys the first store, so the items compared afterwards must come from the
// file. Two additions give revision 2, which also shows that creating the schema does not count as
// a change.
TEST_F(CatalogStoreTest, KeepsItemsAndFingerprintsAcrossOpenings) {
    {
        CatalogStore store(path);
        store.add(fullItem(), fingerprint);
        store.add(sparseItem(), std::vector<std::uint32_t>{7, 8});
    }

    CatalogStore reopened(path);
    EXPECT_EQ(reopened.items(), (std::vector<CatalogItem>{fullItem(), sparseItem()}));
    const auto contents = CatalogStore::read(path);
    ASSERT_EQ(contents.entries.size(), 2U);
    EXPECT_EQ(contents.entries[0].fingerprint, fingerprint);
    EXPECT_EQ(contents.entries[1].fingerprint, (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(contents.revision, 2);
}

// A catalogue written before items remembered their files, as the first schema left it.
void writeFirstSchemaCatalogue(const std::filesystem::path& path) {
    // Writes through a bare DatabaseQueue, because a CatalogStore would migrate the file to the
    // newest schema at once.
    std::filesystem::create_directories(path.parent_path());
    DatabaseQueue queue(path);
    queue.write([](Database& db) {
        db.execute("CREATE TABLE grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        // Marks the first step as done, so that the migrator goes on with the later ones instead
        // of creating the table again.
        db.execute("INSERT INTO grdb_migrations VALUES ('createCatalogItems')");
        db.execute("CREATE TABLE catalog_items (identifier TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, "
                   "artist TEXT NOT NULL, isrc TEXT, genres TEXT NOT NULL DEFAULT '[]', artwork_url TEXT, "
                   "apple_music_id TEXT, apple_music_url TEXT, album_title TEXT, release_date TEXT, "
                   "duration REAL, fingerprint BLOB NOT NULL)");
        // The blob holds the values 1 and 2 with their lowest bytes first. Genres are not given,
        // so the column's default of an empty array applies.
        db.execute("INSERT INTO catalog_items (identifier, title, artist, album_title, fingerprint) "
                   "VALUES ('old-1', 'Old Song', 'Old Band', 'Old Album', X'0100000002000000')");
        db.execute("PRAGMA user_version = 1");
    });
}

TEST_F(CatalogStoreTest, OpensACatalogueOfTheFirstSchemaAndAddsFilesToIt) {
    writeFirstSchemaCatalogue(path);
    // Has to come before the store is opened: the file still lacks the landmarks column, and
    // opening it for changes would add it.
    const auto old = CatalogStore::read(path);
    ASSERT_EQ(old.entries.size(), 1U);
    EXPECT_TRUE(old.entries[0].landmarks.empty());
    EXPECT_EQ(old.entries[0].item.details.albumTitle, "Old Album");
    EXPECT_EQ(CatalogStore::count(path), 1);

    CatalogStore store(path);
    EXPECT_TRUE(store.sources().empty()) << "an item added by hand knows no file";
    const CatalogSource source{"/music/song.flac", 1234, 5678};
    store.add(sparseItem(), fingerprint, source);
    auto changed = sparseItem();
    changed.title = "New Title";
    // Same path with another size and time, as when a file was edited. The unique index permits
    // this because the path stays on the same row.
    const CatalogSource touched{"/music/song.flac", 1300, 9999};
    // Edge values: 0xFFFFF has its low twenty bits set and must survive the hash mask, and
    // 4,000,000,000 is too large for a signed 32-bit time.
    const std::vector<Landmark> landmarks{{0xFFFFF, 0}, {17, 4'000'000'000U}};
    store.replace(changed, std::vector<std::uint32_t>{9}, touched, landmarks);

    const auto sources = store.sources();
    ASSERT_EQ(sources.size(), 1U);
    EXPECT_EQ(sources.at("/music/song.flac"), (CatalogStore::KnownSource{"ID-2", touched, false}));
    const auto contents = CatalogStore::read(path);
    ASSERT_EQ(contents.entries.size(), 2U);
    // The old item still comes first, so replacing the newer one has not disturbed the order.
    EXPECT_EQ(contents.entries[0].item.identifier, "old-1");
    EXPECT_EQ(contents.entries[0].fingerprint, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(contents.entries[1].item, changed);
    EXPECT_EQ(contents.entries[1].fingerprint, std::vector<std::uint32_t>{9});
    EXPECT_TRUE(contents.entries[0].landmarks.empty()) << "an item stored before landmarks has none";
    EXPECT_EQ(contents.entries[1].landmarks, landmarks);
    // The file started at revision 1, and the addition and the replacement each raised it by one;
    // the migration in between did not.
    EXPECT_EQ(contents.revision, 3);
    EXPECT_EQ(CatalogStore::count(path), 2);
    EXPECT_EQ(CatalogStore::count(directory.path() / "absent.sqlite"), 0);
}

TEST_F(CatalogStoreTest, ReplacingAnUnknownItemChangesNothing) {
    CatalogStore store(path);
    store.add(fullItem(), fingerprint);
    try {
        store.replace(sparseItem(), fingerprint);
        // Records the failure without leaving the test, unlike FAIL, so the revision is still
        // checked afterwards.
        ADD_FAILURE() << "replaced";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.code(), CatalogErrorCode::itemNotFound);
    }
    // Only the first addition counted, because the replacement throws before it reaches the bump.
    EXPECT_EQ(CatalogStore::read(path).revision, 1);
}

TEST_F(CatalogStoreTest, RefusesADuplicateIdentifierAndKeepsTheFirst) {
    CatalogStore store(path);
    store.add(fullItem(), fingerprint);
    // Shares the identifier but differs in title and artist, so an overwrite of the first item
    // would be noticed below.
    auto other = sparseItem();
    other.identifier = fullItem().identifier;

    try {
        store.add(other, fingerprint);
        FAIL() << "no error";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.code(), CatalogErrorCode::duplicateIdentifier);
    }
    EXPECT_EQ(store.items(), std::vector<CatalogItem>{fullItem()});
    EXPECT_EQ(CatalogStore::revision(path), 1);
}

TEST_F(CatalogStoreTest, RemovesItemsAndReportsUnknownOnes) {
    CatalogStore store(path);
    store.add(fullItem(), fingerprint);
    store.add(sparseItem(), fingerprint);

    store.remove("ID-1");

    EXPECT_EQ(store.items(), std::vector<CatalogItem>{sparseItem()});
    try {
        // The item is already gone, so the DELETE matches no row and must be reported, not passed
        // over in silence.
        store.remove("ID-1");
        FAIL() << "no error";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.code(), CatalogErrorCode::itemNotFound);
    }
}

TEST_F(CatalogStoreTest, AFolderThatCannotBeMadeIsReported) {
    // A regular file stands where the folder should be, so creating the directory fails before
    // SQLite is involved. The temporary stream closes at the end of the statement, which puts the
    // file in place for the next step.
    std::ofstream(directory.path() / "file") << "x";
    try {
        CatalogStore store(directory.path() / "file" / "catalog.sqlite");
        FAIL() << "no error";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.code(), CatalogErrorCode::cannotOpen);
    }
}

TEST_F(CatalogStoreTest, ReadingNeverCreatesTheFileAndRejectsOtherFiles) {
    EXPECT_TRUE(CatalogStore::read(path).entries.empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "not a database, but long enough to have a header of its own......";
    // The file exists this time, so the early return for absent files does not apply and SQLite
    // has to refuse the contents.
    EXPECT_THROW(CatalogStore::read(path), CatalogError);
}

TEST_F(CatalogStoreTest, LoaderReusesTheIndexUntilTheCatalogChanges) {
    // Created before the file exists: a missing catalogue loads as an empty index, and the same
    // loader must notice the file once it appears.
    CatalogLoader loader(path);
    EXPECT_TRUE(loader.load()->empty());

    CatalogStore store(path);
    store.add(fullItem(), fingerprint);
    const auto first = loader.load();
    ASSERT_EQ(first->size(), 1U);
    // With the revision unchanged, the second load must return a result equal to the first; the
    // next addition raises the revision and so must bring a new index.
    EXPECT_EQ(loader.load(), first);

    store.add(sparseItem(), fingerprint);
    EXPECT_EQ(loader.load()->size(), 2U);
}

TEST_F(CatalogStoreTest, LoaderReportsAnUnreadableCatalogAsAMatchingError) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "not a database, but long enough to have a header of its own......";
    CatalogLoader loader(path);
    try {
        loader.load();
        FAIL() << "no error";
    } catch (const MatchingError& error) {
        EXPECT_EQ(error.errorCode(), MatchingErrorCode::catalogInvalid);
    }
}

} // namespace
} // namespace platform
