/*
 * Feeds small CSV texts to SongRecHistory::parse and compares the resulting entries, unreadable
 * row counts and snapshots with values worked out by hand. The fixture fixes the time zone, so the
 * local dates in the texts stand for known UTC times. The texts are built in memory, so no history
 * file is read from disk. Expected recognition IDs repeat the date text as written, while creation
 * dates and keys are checked as points in time. A change to the format of an ID shows up here as a
 * failure, and would make rows imported earlier look new.
 */
#include "core/recognition/shazamlibrary/SongRecHistory.h"

#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "core/recognition/shazamlibrary/testing/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// One hour east of UTC, without summer time.
constexpr const char* centralEurope = "CET-1";

// Adds the time of day to the date as UTC, so expected values do not pass through the time zone
// that the parser is tested with.
platform::Date utc(year_month_day day, seconds time) {
    return sys_days(day) + time;
}

class SongRecHistoryTest : public ::testing::Test {
protected:
    SongRecHistory parse(std::string_view history, std::string_view favourites = {}) const {
        return SongRecHistory::parse(history, favourites, dates);
    }

    // Declared before `dates`, so the zone is set up before the parser is built and outlives it.
    // In a POSIX zone string the offset is what local time needs to reach UTC, so "CET-1" lies
    // east: 15:10:11 in a row is 14:10:11 UTC.
    testing::ScopedTimeZone zone{centralEurope};
    SongRecDateParser dates;
};

TEST_F(SongRecHistoryTest, ReadsTheColumnsOfCurrentFilesInAnyOrder) {
    const auto history =
        parse("recognition_date,genre,song_name,track_key,album,release_year\n"
              "Thu Dec 17 15:10:11 2026,Dance,Daft Punk - One More Time,12345,Discovery,2001\n");

    // Fatal on purpose: indexing an entry that is not there would be undefined behaviour, so the
    // test ends here when the count is wrong.
    ASSERT_EQ(history.entries().size(), 1U);
    // The ID carries the date text exactly as the row has it, still 15:10:11, while creationDate
    // is the converted 14:10:11 UTC. That keeps the ID the same when the zone changes.
    EXPECT_EQ(history.entries()[0].item, (ShazamLibraryItem{
                                             .recognitionID = "songrec:12345@Thu Dec 17 15:10:11 2026",
                                             .shazamID = "12345",
                                             .title = "One More Time",
                                             .artist = "Daft Punk",
                                             .albumTitle = "Discovery",
                                             .firstReleaseDate = "2001",
                                             .genre = "Dance",
                                             // Local time one hour east of UTC.
                                             .creationDate = utc(2026y / December / 17, 14h + 10min + 11s),
                                         }));
    EXPECT_EQ(history.unreadableRows(), 0);
}

TEST_F(SongRecHistoryTest, FilesWithoutTrackKeysIdentifyRowsByArtistTitleAndDate) {
    const auto history = parse("song_name,album,recognition_date\n"
                               "Artist - Song,,Thu Dec 17 15:10:11 2026\n"
                               "Artist - Song,,Thu Dec 17 15:14:00 2026\n");

    ASSERT_EQ(history.entries().size(), 2U);
    const auto& first = history.entries()[0].item;
    EXPECT_EQ(first.shazamID, std::nullopt);
    EXPECT_EQ(first.albumTitle, std::nullopt);
    EXPECT_EQ(first.recognitionID, "songrec:Thu Dec 17 15:10:11 2026|6:Artist|Song");
    // Same artist and title, but heard at 15:10:11 and 15:14:00: the date alone keeps the two
    // listens apart.
    EXPECT_NE(history.entries()[1].item.recognitionID, first.recognitionID);
}

// The separator is a dash with a space on both sides, and the first one wins, so later ones stay
// in the title. Without one the whole name is the title, and with nothing before it the artist is
// absent rather than empty.
TEST_F(SongRecHistoryTest, SplitsTheSongNameAtTheFirstSeparatorAndKeepsQuotedText) {
    const auto history =
        parse("song_name,album,track_key,recognition_date\n"
              "\"Earth, Wind & Fire - September - 2018 Remaster\",\"The \"\"Best\"\", Vol. 1\",1,"
              "Thu Dec 17 15:10:11 2026\n"
              "Untitled Jam,,2,Thu Dec 17 15:10:12 2026\n"
              "\" - Intro\",,3,Thu Dec 17 15:10:13 2026\n");

    ASSERT_EQ(history.entries().size(), 3U);
    EXPECT_EQ(history.entries()[0].item.artist, "Earth, Wind & Fire");
    EXPECT_EQ(history.entries()[0].item.title, "September - 2018 Remaster");
    EXPECT_EQ(history.entries()[0].item.albumTitle, "The \"Best\", Vol. 1");
    EXPECT_EQ(history.entries()[1].item.artist, std::nullopt);
    EXPECT_EQ(history.entries()[1].item.title, "Untitled Jam");
    EXPECT_EQ(history.entries()[2].item.artist, std::nullopt);
    EXPECT_EQ(history.entries()[2].item.title, "Intro");
}

TEST_F(SongRecHistoryTest, ReleaseYearIsKeptOnlyWhenItIsAYear) {
    // Four digits pass. An empty value, a word and the five digits of "19999" all give no release
    // date, yet their rows are still kept as entries.
    const auto history = parse("song_name,release_year,recognition_date\n"
                               "A - One,1999,Thu Dec 17 15:10:11 2026\n"
                               "A - Two,,Thu Dec 17 15:10:12 2026\n"
                               "A - Three,unknown,Thu Dec 17 15:10:13 2026\n"
                               "A - Four,19999,Thu Dec 17 15:10:14 2026\n");

    std::vector<std::optional<std::string>> years;
    for (const auto& entry : history.entries())
        years.push_back(entry.item.firstReleaseDate);
    EXPECT_EQ(years,
              (std::vector<std::optional<std::string>>{"1999", std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(SongRecHistoryTest, RowsWhoseDateCannotBeReadAreSkippedAndCounted) {
    // The six rejected rows are Two (no date at all), Three (empty date), Four (text after a valid
    // date), Five (November has 30 days), Six (row ends before the date column) and Eight (file
    // ends inside an open quote). Seven shows that reading goes on after a bad row.
    const auto history = parse("song_name,track_key,recognition_date\n"
                               "A - One,1,Thu Dec 17 15:10:11 2026\n"
                               "A - Two,2,yesterday\n"
                               "A - Three,3,\n"
                               "A - Four,4,Thu Dec 17 15:10:11 2026 and more\n"
                               "A - Five,5,Mon Nov 31 10:00:00 2026\n"
                               "A - Six,6\n"
                               "A - Seven,7,Thu Dec 17 15:20:00 2026\n"
                               "A - Eight,8,\"Thu Dec 17 15:2");

    std::vector<std::string> titles;
    for (const auto& entry : history.entries())
        titles.push_back(entry.item.title.value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"One", "Seven"}));
    EXPECT_EQ(history.unreadableRows(), 6);
}

TEST_F(SongRecHistoryTest, ValuesAreCleanedAndCutAsTheyAreRead) {
    const std::string_view before = "Cafe\xe9 - ";
    std::string longTitle;
    for (int count = 0; count < 100'000; ++count)
        longTitle += "東";
    // NUL bytes are added as one-character strings, because a NUL inside a literal would end the
    // text when it is converted to std::string. In the second row the quotes close before the
    // separator, and the text after them still belongs to the same field. Its album of 20 MiB must
    // come out cut without disturbing the columns behind it.
    const auto history = parse("song_name,album,genre,track_key,recognition_date\n" + std::string(before) +
                               longTitle + ",\x1b[2JAlbum,\x1b,1" + std::string(1, '\0') +
                               "2,Thu Dec 17 15:10:11 2026\n" + "\"Art\nist\" - Ti" + std::string(1, '\0') +
                               "tle," + std::string(20 * 1024 * 1024, 'a') + ",,,Thu Dec 17 15:11:00 2026\n");

    ASSERT_EQ(history.entries().size(), 2U);
    const auto& first = history.entries()[0].item;
    EXPECT_EQ(first.artist, "Cafe\uFFFD");
    // The song name is cut to the limit at a boundary of its three-byte characters.
    std::string cutTitle;
    // `before` takes 8 bytes and each character 3. After 338 characters the name has 8 + 1014 =
    // 1022 bytes; one more would make 1025, above the limit of 1024, so the last two bytes stay
    // unused.
    while (before.size() + cutTitle.size() + 3 <= SongRecHistory::maxFieldBytes)
        cutTitle += "東";
    EXPECT_EQ(first.title, cutTitle);
    EXPECT_EQ(first.albumTitle, "[2JAlbum");
    EXPECT_EQ(first.genre, std::nullopt) << "nothing but a control character is no value";
    EXPECT_EQ(first.shazamID, "12");
    EXPECT_EQ(first.recognitionID, "songrec:12@Thu Dec 17 15:10:11 2026");
    const auto& second = history.entries()[1].item;
    // The line break inside the quotes becomes a space and does not end the row, while the NUL in
    // the title vanishes without a trace.
    EXPECT_EQ(second.artist, "Art ist");
    EXPECT_EQ(second.title, "Title");
    EXPECT_EQ(second.albumTitle, std::string(SongRecHistory::maxFieldBytes, 'a'));
    EXPECT_EQ(history.unreadableRows(), 0);
}

TEST_F(SongRecHistoryTest, FavouritesAreLikedByTrackKeyOrWithoutOneBySongName) {
    // The favourites have their columns in another order than the history. "B - Old" is listed
    // there with a different date, and "A - Keyed" was heard twice but listed once, so dates play
    // no part in the match and both listens of the keyed song are liked.
    const auto history = parse("song_name,track_key,recognition_date\n"
                               "A - Keyed,1,Thu Dec 17 15:10:11 2026\n"
                               "A - Other,2,Thu Dec 17 15:10:12 2026\n"
                               "B - Old,,Thu Dec 17 15:10:13 2026\n"
                               "A - Keyed,1,Thu Dec 17 16:00:00 2026\n",
                               "recognition_date,song_name,track_key\n"
                               "Thu Dec 17 15:10:11 2026,A - Keyed,1\n"
                               "Wed Dec 16 10:00:00 2026,B - Old,\n");

    std::vector<bool> liked;
    for (const auto& entry : history.entries())
        liked.push_back(entry.item.liked);
    EXPECT_EQ(liked, (std::vector<bool>{true, false, true, true}));
}

TEST_F(SongRecHistoryTest, KeysGrowAlongTheFileAlsoWhenTheClockWentBack) {
    // Two has the same second as One and Three lies over an hour earlier, so both get the key
    // before plus one. Four is later than the raised keys and takes its own time again: 15:30:00
    // less 15:10:11 is 19 min 49 s, or 1,189,000 ms above the first.
    const auto history = parse("song_name,recognition_date\n"
                               "A - One,Thu Dec 17 15:10:11 2026\n"
                               "A - Two,Thu Dec 17 15:10:11 2026\n"
                               "A - Three,Thu Dec 17 14:00:00 2026\n"
                               "A - Four,Thu Dec 17 15:30:00 2026\n");

    const auto first =
        duration_cast<milliseconds>(utc(2026y / December / 17, 14h + 10min + 11s).time_since_epoch()).count();
    std::vector<std::int64_t> keys;
    for (const auto& entry : history.entries())
        keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::int64_t>{first, first + 1, first + 2, first + (19 * 60 + 49) * 1000}));

    EXPECT_EQ(history.snapshot(std::nullopt).maxPK, keys[3]);
    // The bound is exclusive: Two has exactly this key and is left out, so Three and Four remain.
    // Three is included although its clock time is before the bound, because keys are compared and
    // not dates.
    const auto newer = history.snapshot(first + 1);
    ASSERT_EQ(newer.items.size(), 2U);
    EXPECT_EQ(newer.items[0].title, "Three");
    EXPECT_EQ(newer.maxPK, keys[3]);
    // With nothing above the bound the snapshot equals a default one, so its maxPK does not repeat
    // the bound.
    EXPECT_EQ(history.snapshot(keys[3]), ShazamLibrarySnapshot{});
}

TEST_F(SongRecHistoryTest, EmptyFilesHoldNoEntries) {
    // The last text has no usable header either, but also no rows, so it counts as empty and not
    // as a read failure.
    for (const auto* text : {"", "song_name,album,track_key,release_year,genre,recognition_date\n", "\n\n"}) {
        const auto history = parse(text);
        EXPECT_TRUE(history.entries().empty()) << text;
        EXPECT_EQ(history.unreadableRows(), 0) << text;
    }
}

TEST_F(SongRecHistoryTest, RowsWithoutTheNeededColumnsAreAReadFailure) {
    try {
        parse("title,date\nA,Thu Dec 17 15:10:11 2026\n");
        // Reached only when parse did not throw; without it a missing exception would let the test
        // pass.
        FAIL() << "expected a read failure";
    } catch (const ShazamLibrarySQLiteReader::ReadError& error) {
        // Both columns are missing here, and the message names them together instead of stopping
        // at the first.
        EXPECT_EQ(error.errorCase(),
                  ShazamLibrarySQLiteReader::ReadError::Case(ShazamLibrarySQLiteReader::ReadError::ReadFailed{
                      "the SongRec history has no song_name, recognition_date column"}));
    }
}

} // namespace
} // namespace orvell
