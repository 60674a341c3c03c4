/*
 * Runs the reader against real SQLite files built for each test. A test fills a store in one
 * temporary folder, takes a snapshot through a second one and compares the items, the highest key
 * or the error. The fixture checks after each test that the second folder is empty again, so the
 * clean-up of the copies is covered on success and on failure alike. The later tests also cover
 * the write-ahead log, the copy itself and a folder that cannot be made.
 */
#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"

#include "core/recognition/shazamlibrary/ShazamLibraryStoreCopy.h"
#include "core/recognition/shazamlibrary/testing/ShazamLibraryTestStore.h"
#include "platform/database/Database.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ReadError = ShazamLibrarySQLiteReader::ReadError;
using testing::archivedStringArray;
using testing::ShazamLibraryTestStore;
using testing::ShazamStoreRow;
using namespace std::chrono_literals;

// 2023-11-14 22:13:20 UTC.
constexpr double recognisedAt = 721'692'800;

// Computes the expected date apart from the reader's own conversion, counting from 2001-01-01 UTC.
// 721692800 is the Unix time 1700000000 less the 978307200 seconds between 1970 and 2001.
platform::Date referenceDate(double seconds) {
    return platform::Date(std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}) +
           std::chrono::round<platform::Date::duration>(std::chrono::duration<double>(seconds));
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // Stream buffer iterators do not skip white space, so the comparison covers each byte.
    return {std::istreambuf_iterator<char>(stream), {}};
}

// A missing identifier becomes "<nil>" instead of being left out, so the list stays as long as the
// items.
std::vector<std::string> recognitionIDs(const ShazamLibrarySnapshot& snapshot) {
    std::vector<std::string> identifiers;
    for (const auto& item : snapshot.items)
        identifiers.push_back(item.recognitionID.value_or("<nil>"));
    return identifiers;
}

class ShazamLibrarySQLiteReaderTest : public ::testing::Test {
protected:
    // Every read, however it ends, leaves nothing in the temporary folder.
    void TearDown() override { EXPECT_TRUE(std::filesystem::is_empty(temporary.path())); }

    ShazamLibrarySnapshot snapshot(std::optional<std::int64_t> since = std::nullopt) const {
        return ShazamLibrarySQLiteReader::snapshot(storeFile, since, temporary.path());
    }

    // Catches only ReadError; another exception escapes and fails the test by itself. If nothing
    // is thrown, the failure is recorded and an empty ReadFailed is returned so that the caller
    // can go on comparing.
    ReadError readError(std::optional<std::int64_t> since = std::nullopt) const {
        try {
            snapshot(since);
        } catch (const ReadError& error) {
            return error;
        }
        ADD_FAILURE() << "the snapshot did not fail";
        return ReadError(ReadError::ReadFailed{});
    }

    // Sets only the key, identifier and date. Adding the key gives each row its own date: row 2 is
    // dated 721692802.
    static ShazamStoreRow row(std::int64_t pk) {
        return {.pk = pk, .recognitionID = "recognition-" + std::to_string(pk), .date = recognisedAt + pk};
    }

    // The first row's item of a store holding only `storeRow`.
    std::optional<ShazamLibraryItem> onlyItem(const ShazamStoreRow& storeRow) {
        // The store object lives until the function returns, so the snapshot is taken while it
        // still exists.
        ShazamLibraryTestStore store(storeFile);
        store.insert(storeRow);
        auto items = snapshot().items;
        if (items.empty()) return std::nullopt;
        return items.front();
    }

    platform::TemporaryDirectory library{"shazam-library"};
    platform::TemporaryDirectory temporary{"shazam-snapshots"};
    // Must stay below library, because members are initialised in declaration order and this path
    // is built from that folder.
    std::filesystem::path storeFile = library.path() / "ShazamLibrary.sqlite";
};

TEST_F(ShazamLibrarySQLiteReaderTest, EveryColumnOfARowBecomesItsField) {
    EXPECT_EQ(onlyItem(testing::completeRow()), testing::completeItem());
}

TEST_F(ShazamLibrarySQLiteReaderTest, NullColumnsGiveNoFields) {
    // A date is needed to get an item at all. Zero is a real date, 2001-01-01 00:00 UTC, and must
    // not be taken for an absent one.
    const auto item = onlyItem({.pk = 1, .date = 0});

    EXPECT_EQ(item, ShazamLibraryItem{.creationDate = referenceDate(0)});
}

TEST_F(ShazamLibrarySQLiteReaderTest, BoundReadsOnlyRowsAboveItAndMaxPKCoversWhatWasRead) {
    ShazamLibraryTestStore store(storeFile);
    // Inserted out of order, while the expected lists below follow the key.
    for (const auto pk : {5, 1, 2})
        store.insert(row(pk));

    // A bound of 5 has nothing above it, so maxPK is empty and does not repeat the bound. A bound
    // of -1 lies below every key and acts like no bound.
    const struct {
        std::optional<std::int64_t> since;
        std::vector<std::string> identifiers;
        std::optional<std::int64_t> maxPK;
    } cases[] = {
        {std::nullopt, {"recognition-1", "recognition-2", "recognition-5"}, 5},
        {2, {"recognition-5"}, 5},
        {5, {}, std::nullopt},
        {-1, {"recognition-1", "recognition-2", "recognition-5"}, 5},
    };
    for (const auto& [since, identifiers, maxPK] : cases) {
        SCOPED_TRACE(since ? std::to_string(*since) : "no bound");
        const auto read = snapshot(since);
        EXPECT_EQ(recognitionIDs(read), identifiers);
        EXPECT_EQ(read.maxPK, maxPK);
    }
}

TEST_F(ShazamLibrarySQLiteReaderTest, RowWithoutDateGivesNoItemButCountsForMaxPK) {
    ShazamLibraryTestStore store(storeFile);
    store.insert(row(1));
    store.insert({.pk = 2, .recognitionID = "undated", .title = "No date"});

    const auto all = snapshot();
    EXPECT_EQ(recognitionIDs(all), std::vector<std::string>{"recognition-1"});
    EXPECT_EQ(all.maxPK, 2);

    // With a bound of 1 only the undated row is read: no items, yet maxPK moves on to 2.
    EXPECT_EQ(snapshot(1), (ShazamLibrarySnapshot{.items = {}, .maxPK = 2}));
}

TEST_F(ShazamLibrarySQLiteReaderTest, ReleaseDateIsTheUtcDayWhateverTheLocalZone) {
    const char* previous = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> previousZone =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    // Fourteen hours ahead of UTC: a local day would already be the next one.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();

    ShazamLibraryTestStore store(storeFile);
    // The cases sit on day borders. 86399.9 seconds is still the first day and 86400 starts the
    // second; -0.5 belongs to the day before, which rounding towards zero would miss. 702950400 is
    // exactly 8136 days.
    const struct {
        double releaseDate;
        std::string day;
    } cases[] = {
        {0, "2001-01-01"},    {86'399.9, "2001-01-01"},    {86'400, "2001-01-02"},
        {-0.5, "2000-12-31"}, {702'950'400, "2023-04-12"},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        // Keys rise with the index, so the items come back in the order of the cases and can be
        // compared by position.
        auto storeRow = row(static_cast<std::int64_t>(index + 1));
        storeRow.releaseDate = cases[index].releaseDate;
        store.insert(storeRow);
    }
    const auto items = snapshot().items;

    // The zone is restored before the assertion, since a failing ASSERT_EQ leaves the test at once
    // and later tests would run in the changed zone.
    if (previousZone) {
        setenv("TZ", previousZone->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(items[index].firstReleaseDate, cases[index].day) << cases[index].releaseDate;
    }
}

TEST_F(ShazamLibrarySQLiteReaderTest, GenreIsTheFirstArchivedStringOrNothing) {
    ShazamLibraryTestStore store(storeFile);
    // The first two cases show that only the first string is taken and that an XML archive works
    // too. The others have no usable first string: an empty array, an empty blob, a null cell,
    // bytes that are no archive, and a property list that holds a bare array without the archive
    // structure.
    const struct {
        std::optional<platform::Blob> genres;
        std::optional<std::string> genre;
    } cases[] = {
        {archivedStringArray({"Pop", "Dance"}), "Pop"},
        {archivedStringArray({"Pop"}, testing::PlistFormat::xml), "Pop"},
        {archivedStringArray({}), std::nullopt},
        {platform::Blob{}, std::nullopt},
        {std::nullopt, std::nullopt},
        {platform::Blob{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}, std::nullopt},
        {testing::plainStringArrayPlist({"Pop"}), std::nullopt},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        auto storeRow = row(static_cast<std::int64_t>(index + 1));
        storeRow.genres = cases[index].genres;
        store.insert(storeRow);
    }

    const auto items = snapshot().items;

    // The sizes match only if an unreadable genre leaves its entry in place; the check also guards
    // the indexing below.
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(items[index].genre, cases[index].genre) << "row " << index + 1;
    }
}

TEST_F(ShazamLibrarySQLiteReaderTest, TextThatIsNoUrlGivesNoLinkButTheItemStays) {
    // The two links fail for different reasons: one does not parse, the other is an empty string,
    // which urlCell rejects before parsing.
    const auto item = onlyItem(
        {.pk = 1, .title = "Song", .appleMusicURL = "not a url", .artworkURL = "", .date = recognisedAt});

    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Song");
    EXPECT_EQ(item->appleMusicURL, std::nullopt);
    EXPECT_EQ(item->artworkURL, std::nullopt);
}

TEST_F(ShazamLibrarySQLiteReaderTest, CellsOfUnexpectedTypesReadAsAbsent) {
    ShazamLibraryTestStore store(storeFile);
    store.insert(row(1));
    // Blobs in text columns are not converted to text, and a word in the release date gives no
    // day. The row's own date is intact, so the item survives with these fields absent.
    store.execute("UPDATE ZSHTRACKMO SET ZTITLE = x'536f6e67', ZSUBTITLE = x'00', ZRELEASEDATE = 'soon' "
                  "WHERE Z_PK = 1");
    store.insert(row(2));
    // Rows 2 and 3 lose their items: one date is text, the other is a number too large for a date.
    store.execute("UPDATE ZSHTRACKMO SET ZDATE = 'yesterday' WHERE Z_PK = 2");
    store.insert(row(3));
    store.execute("UPDATE ZSHTRACKMO SET ZDATE = 1e300 WHERE Z_PK = 3");
    store.insert(row(4));
    // Written without a decimal point, to show that a whole number is accepted as a date.
    store.execute("UPDATE ZSHTRACKMO SET ZDATE = 721692800 WHERE Z_PK = 4");

    const auto read = snapshot();

    EXPECT_EQ(recognitionIDs(read), (std::vector<std::string>{"recognition-1", "recognition-4"}));
    // Rows 2 and 3 gave no items but were still read; the highest key comes from row 4.
    EXPECT_EQ(read.maxPK, 4);
    ASSERT_EQ(read.items.size(), 2U);
    EXPECT_EQ(read.items[0].title, std::nullopt);
    EXPECT_EQ(read.items[0].artist, std::nullopt);
    EXPECT_EQ(read.items[0].firstReleaseDate, std::nullopt);
    EXPECT_EQ(read.items[1].creationDate, referenceDate(recognisedAt));
}

TEST_F(ShazamLibrarySQLiteReaderTest, MissingStoreIsFileNotFoundNamingItsPath) {
    const auto error = readError();

    // Equality compares the case and its path, not the message, so the text is checked separately
    // below.
    EXPECT_EQ(error, ReadError(ReadError::FileNotFound{storeFile}));
    EXPECT_EQ(error.localizationKey(), "history.shazamImport.error.libraryNotFound %@");
    EXPECT_EQ(std::string(error.what()),
              "Couldn't find the Shazam library at " + storeFile.string() +
                  ". Recognise a song with SongRec first.");
}

TEST_F(ShazamLibrarySQLiteReaderTest, MissingColumnsAreASchemaMismatchInExpectedOrder) {
    auto columns = ShazamLibraryTestStore::allColumns();
    // Removed in the reverse of the expected order, so the result below shows that the order comes
    // from expectedColumns.
    std::erase(columns, "ZGENRES");
    std::erase(columns, "ZISRC");
    ShazamLibraryTestStore store(storeFile, columns);

    const auto error = readError();

    EXPECT_EQ(error, ReadError(ReadError::SchemaMismatch{{"ZISRC", "ZGENRES"}}));
    EXPECT_EQ(error.localizationKey(), "history.shazamImport.error.schemaMismatch %@");
    EXPECT_EQ(
        std::string(error.what()),
        "The Shazam library schema is missing expected columns (ZISRC, ZGENRES). This usually means the "
        "library was written in a newer format — file a bug if this keeps happening.");
}

TEST_F(ShazamLibrarySQLiteReaderTest, StoreThatCannotBeReadIsReadFailed) {
    // None of these is a SchemaMismatch, not even the store without its table: that case is kept
    // for a table that exists but lacks columns. SQLite treats a file of zero bytes as a valid
    // empty database, so the last case fails for want of the table, not because of its format.
    const struct {
        std::string name;
        std::function<void()> makeStore;
    } cases[] = {
        {"no track table",
         [this] {
             ShazamLibraryTestStore store(storeFile);
             store.execute("DROP TABLE ZSHTRACKMO");
         }},
        {"not a database", [this] { std::ofstream(storeFile) << "These are not the pages of a database."; }},
        {"empty file", [this] { std::ofstream{storeFile}; }},
    };
    for (const auto& [name, makeStore] : cases) {
        SCOPED_TRACE(name);
        // Each case starts without the previous file; in the first round there is nothing to
        // remove, which is not an error.
        std::filesystem::remove(storeFile);
        makeStore();

        const auto error = readError();

        ASSERT_TRUE(std::holds_alternative<ReadError::ReadFailed>(error.errorCase()));
        // The detail is the database layer's own wording, so the test asks only that there is some
        // and that the message contains it.
        EXPECT_FALSE(std::get<ReadError::ReadFailed>(error.errorCase()).detail.empty());
        EXPECT_EQ(error.localizationKey(), "history.shazamImport.error.readFailed %@");
        EXPECT_EQ(std::string(error.what()), "Reading the Shazam library failed: " +
                                                 std::get<ReadError::ReadFailed>(error.errorCase()).detail +
                                                 ".");
        // Repeats the fixture's final check inside the loop, so that a leftover folder is reported
        // under the name of its case.
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    }
}

TEST_F(ShazamLibrarySQLiteReaderTest, StoreWithoutCompanionFilesIsReadAndLeftUntouched) {
    ShazamLibraryTestStore store(storeFile, ShazamLibraryTestStore::allColumns(), false);
    store.insert(row(1));
    // Taken after the insert, so a difference could come only from the snapshot.
    const auto before = fileBytes(storeFile);

    EXPECT_EQ(recognitionIDs(snapshot()), std::vector<std::string>{"recognition-1"});

    EXPECT_EQ(fileBytes(storeFile), before);
    // One entry means that the store file is alone: the read left no "-wal" or "-shm" file next to
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library.path()), {}), 1);
}

TEST_F(ShazamLibrarySQLiteReaderTest, CommittedRowsStillInTheWriteAheadLogAreRead) {
    ShazamLibraryTestStore store(storeFile);
    store.insert(row(1));
    // Shazam keeps its connection open, so committed rows may live only in the "-wal" file.
    platform::DatabaseConfiguration configuration;
    configuration.foreignKeysEnabled = false;
    platform::Database writer(storeFile.string(), configuration);
    // Turns off automatic checkpoints, which could otherwise move the committed row into the main
    // file and leave the log out of the test.
    writer.execute("PRAGMA wal_autocheckpoint = 0");
    writer.execute("INSERT INTO ZSHTRACKMO (Z_PK, ZRECOGNITIONID, ZDATE) VALUES (2, 'in-wal', 1)");
    // Guards the premise: with an empty log the test would pass without showing anything about it.
    ASSERT_GT(std::filesystem::file_size(storeFile.string() + "-wal"), 0U);
    // A transaction still being written is not part of the library yet.
    writer.execute("BEGIN IMMEDIATE");
    // This insert stays open while the snapshot is taken. In write-ahead mode a reader is not
    // blocked by the writer and sees the last commit, so row 3 must show up neither in the items
    // nor in maxPK.
    writer.execute("INSERT INTO ZSHTRACKMO (Z_PK, ZRECOGNITIONID, ZDATE) VALUES (3, 'uncommitted', 1)");

    const auto read = snapshot();

    // Ends the transaction before the checks, so the writer is not left inside it whatever they
    // find.
    writer.execute("ROLLBACK");
    EXPECT_EQ(recognitionIDs(read), (std::vector<std::string>{"recognition-1", "in-wal"}));
    EXPECT_EQ(read.maxPK, 2);
}

TEST_F(ShazamLibrarySQLiteReaderTest, CopyIsAPrivateStandaloneDatabaseRemovedWithIt) {
    ShazamLibraryTestStore store(storeFile);
    store.insert(row(1));
    // Kept outside the block so that the path can still be checked after the copy is gone.
    std::filesystem::path folder;
    {
        const ShazamLibraryStoreCopy copy(storeFile, temporary.path());
        folder = copy.folder();

        EXPECT_EQ(folder.parent_path(), temporary.path());
        EXPECT_TRUE(folder.filename().string().starts_with("shazamlib-snapshot-"));
        // Full rights for the owner and none for group or others.
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
        EXPECT_EQ(copy.file(), folder / "ShazamLibrary.sqlite");
        // The folder holds the database file alone, so the copy needs no companion files; the read
        // below opens it directly.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
        EXPECT_EQ(ShazamLibrarySQLiteReader::read(copy.file(), std::nullopt).maxPK, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ShazamLibrarySQLiteReaderTest, TemporaryFolderThatCannotBeMadeIsTheFileSystemsError) {
    // Placed in the library folder, because a file in the temporary one would fail the check for
    // emptiness after the test.
    std::ofstream(library.path() / "occupied") << "a file where a folder should be";
    // The store has to exist, or the snapshot would stop at FileNotFound before it tries to make a
    // folder.
    ShazamLibraryTestStore store(storeFile);

    EXPECT_THROW(ShazamLibrarySQLiteReader::snapshot(storeFile, std::nullopt, library.path() / "occupied"),
                 std::filesystem::filesystem_error);
}

} // namespace
} // namespace orvell
