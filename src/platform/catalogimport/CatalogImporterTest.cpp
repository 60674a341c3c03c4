/*
 * Runs the importer on generated songs encoded into real audio files inside a temporary directory,
 * then checks both the returned summary and what the catalogue holds. Several tests import the
 * same folder or file again, because much of the behaviour lies in how a second run treats what
 * the first one stored. Between runs they change the file or the database to select one reason for
 * reading a file again.
 */
#include "platform/catalogimport/CatalogImporter.h"

#include "platform/audiofile/AudioFileTags.h"
#include "platform/audiofile/testing/EmbeddedPicture.h"
#include "platform/audiofile/testing/EncodedAudioFile.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/HitEvidence.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace platform {
namespace {

// Besides good dates, the table holds near misses for each check. "24-03-01xx" has the length of a
// full date but no four leading digits, "2024-03-011" is one character too long, and "2024-00" has
// the right shape but no such month.
TEST(CatalogImporterTest, KeepsAReleaseDateAsPreciseAsTheTagGivesIt) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"2024-03-01", "2024-03-01"},
        {"2024-03-01T12:30:00", "2024-03-01"},
        {"2024-03-01 12:30", "2024-03-01"},
        {"2016", "2016"},
        {"2024-03", "2024-03"},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00", std::nullopt},
        {"24-03-01xx", std::nullopt},
        {"2024-03-011", std::nullopt},
        {"201", std::nullopt},
        {"20166", std::nullopt},
        {"2016-3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [tag, date] : cases)
        EXPECT_EQ(releaseDateFromTag(tag), date) << tag;
}

// One folder with three files, one for each of three outcomes: added, skipped for its tags,
// skipped for its length. The album is given as an option to show that it beats the tag while the
// other fields still come from the tags.
TEST(CatalogImporterTest, ReadsTagsGivesOptionsTheirPlaceAndReportsProgressForEveryFile) {
    TemporaryDirectory directory{"catalog-import"};
    const auto song = generateSong(21, 12);
    const auto tagged = directory.path() / "tagged.flac";
    encodeAudioFile(tagged, song, 44100,
                    {{"title", "Título"},
                     {"artist", "Ärtist"},
                     {"album", "Album"},
                     {"ISRC", "GBAYE0601498"},
                     {"genre", "Jazz"},
                     {"date", "1999"}});
    const auto tags = readAudioFileTags(tagged);
    EXPECT_EQ(tags.title, "Título");
    EXPECT_EQ(tags.artist, "Ärtist");
    EXPECT_EQ(tags.isrc, "GBAYE0601498");
    EXPECT_EQ(tags.date, "1999");
    // A file that cannot be opened gives empty tags, not an exception. The importer depends on
    // this to report such files as skipped.
    EXPECT_EQ(readAudioFileTags(directory.path() / "absent.mp3"), AudioFileTags{});

    const auto tooShort = directory.path() / "short.ogg";
    encodeAudioFile(tooShort, excerpt(song, 0, 2), 44100, {{"title", "Jingle"}, {"artist", "Ärtist"}});
    const auto notAudio = directory.path() / "broken.mp3";
    std::ofstream(notAudio) << "ID3 but nothing else";
    // Lies in the folder that is imported; its extension is not an audio one, so the walk leaves
    // it out.
    const auto catalog = directory.path() / "catalog.sqlite";
    std::vector<CatalogImportProgress> reports;
    CatalogImportOptions options;
    options.details.albumTitle = "Given Album";
    // With two workers the files may finish in any order, so the positions checked below also show
    // that results are put back in list order.
    options.jobs = 2;
    const auto summary =
        importIntoCatalog(catalog, {directory.path()}, options,
                          [&](const CatalogImportProgress& progress) { reports.push_back(progress); });

    ASSERT_EQ(summary.added.size(), 1U);
    const auto& item = summary.added.front();
    EXPECT_EQ(item.title, "Título");
    EXPECT_EQ(item.details.albumTitle, "Given Album");
    EXPECT_EQ(item.details.isrc, "GBAYE0601498");
    EXPECT_EQ(item.details.releaseDate, "1999") << "a year alone is the release year";
    // The sorted list is broken.mp3, short.ogg, tagged.flac, so the skipped files have indices 0
    // and 1 and keep that order.
    ASSERT_EQ(summary.skipped.size(), 2U);
    EXPECT_EQ(summary.skipped[0].file, notAudio);
    // Its tags are unreadable too, so it is skipped before any decoding.
    EXPECT_EQ(summary.skipped[0].reason, CatalogImportSkip::missingTags);
    EXPECT_EQ(summary.skipped[1].file, tooShort);
    EXPECT_EQ(summary.skipped[1].reason, CatalogImportSkip::tooShort);
    // Skipped files are reported as well: one added and two skipped make three calls.
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports.back().done, 3U);
    EXPECT_EQ(reports.back().total, 3U);
    EXPECT_EQ(CatalogStore::count(catalog), 1);
    // The file's landmarks are stored with it, and a few seconds of it find it by them.
    const CatalogIndex index(CatalogStore::read(catalog).entries);
    // The query is cut from the song at second 4, which is the offset the hit has to give back
    // below.
    const auto query = LandmarkFingerprinter::landmarks(toInt16(excerpt(song, 4, 5)), 44100,
                                                        LandmarkFingerprinter::Density::query);
    const auto hit = index.landmarks().search(query);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(clearsBar(index, landmarkEvidence(index, query, *hit)));
    // The offset is counted in frames, so it is multiplied by the length of a frame before being
    // compared with 4 seconds.
    EXPECT_NEAR(static_cast<double>(hit->offset) * LandmarkFingerprinter::frameSeconds(), 4, 0.05);
}

// Escape and bell characters vanish, while a tab or line break becomes a space so that the words
// around it stay apart.
TEST(CatalogImporterTest, ControlCharactersInTagsAreLeftOut) {
    TemporaryDirectory directory{"catalog-import-control"};
    const auto file = directory.path() / "escapes.flac";
    // Terminal sequences that would set a window title and a colour. Only the control characters
    // go; the printable rest, "]0;owned" and "[31m", stays as harmless text.
    encodeAudioFile(file, generateSong(23, 8), 44100,
                    {{"title", "\x1b]0;owned\x07\x1b[31mRed"},
                     {"artist", "Two\tColumns"},
                     {"album", "Line\nBreak"},
                     {"genre", "\x1b"}});

    const auto summary = importIntoCatalog(directory.path() / "catalog.sqlite", {file});

    ASSERT_EQ(summary.added.size(), 1U);
    const auto& item = summary.added.front();
    EXPECT_EQ(item.title, "]0;owned[31mRed");
    EXPECT_EQ(item.artist, "Two Columns");
    EXPECT_EQ(item.details.albumTitle, "Line Break");
    EXPECT_TRUE(item.details.genres.empty()) << "nothing but a control character is blank";
}

// The callback asks for the stop after the first file, so one song is in the catalogue and the
// second was never taken.
TEST(CatalogImporterTest, AStopEndsTheRunAndKeepsWhatIsDone) {
    TemporaryDirectory directory{"catalog-import-stop"};
    const auto first = directory.path() / "a.flac";
    encodeAudioFile(first, generateSong(22, 8), 44100, {{"title", "A"}, {"artist", "Band"}});
    // The same bytes under another name. Files are known by path, so the copy counts as a song of
    // its own.
    std::filesystem::copy_file(first, directory.path() / "b.flac");
    const auto catalog = directory.path() / "catalog.sqlite";
    std::stop_source stop;
    CatalogImportOptions options;
    // With a single worker the stop is seen before b.flac is drawn. With two, that file could
    // already be under way and would be finished too.
    options.jobs = 1;

    const auto summary = importIntoCatalog(
        catalog, {directory.path()}, options, [&](const CatalogImportProgress&) { stop.request_stop(); },
        stop.get_token());

    EXPECT_EQ(summary.added.size(), 1U);
    EXPECT_EQ(CatalogStore::count(catalog), 1);
    // The second run skips a.flac as unchanged and adds just b.flac.
    EXPECT_EQ(importIntoCatalog(catalog, {directory.path()}).added.size(), 1U) << "the rest, at the next run";
}

// Each statement makes the stored landmarks outdated in a different way: none kept, no format
// noted, or another format noted.
TEST(CatalogImporterTest, ReadsAnUnchangedFileAgainWhenItsItemWasStoredWithoutCurrentLandmarks) {
    // As catalogues filled before landmarks were kept, and before they were made as now, have them.
    for (const std::string outdating :
         {"UPDATE catalog_items SET landmarks = NULL", "UPDATE catalog_items SET landmark_format = NULL",
          "UPDATE catalog_items SET landmark_format = 0"}) {
        // A new directory for each round, so no round starts with the catalogue of the one before.
        TemporaryDirectory directory{"catalog-import-landmarks"};
        const auto file = directory.path() / "song.flac";
        encodeAudioFile(file, generateSong(23, 8), 44100, {{"title", "Song"}, {"artist", "Band"}});
        const auto catalog = directory.path() / "catalog.sqlite";
        const auto first = importIntoCatalog(catalog, {file});
        ASSERT_EQ(first.added.size(), 1U);
        const auto landmarks = CatalogStore::read(catalog).entries[0].landmarks;
        ASSERT_FALSE(landmarks.empty());
        // Changes the database and leaves the audio file alone. Size and time still match, so only
        // the landmarks can be the reason for reading it again.
        DatabaseQueue(catalog).write([&](Database& db) { db.execute(outdating); });

        const auto again = importIntoCatalog(catalog, {file});

        ASSERT_EQ(again.updated.size(), 1U) << outdating;
        // The entry is replaced in place, so whatever refers to the song by its identifier still
        // finds it.
        EXPECT_EQ(again.updated[0].identifier, first.added[0].identifier);
        EXPECT_EQ(CatalogStore::read(catalog).entries[0].landmarks, landmarks);
        // A third run shows that the update settled the matter; otherwise the file would be
        // decoded again at each import.
        const auto third = importIntoCatalog(catalog, {file});
        ASSERT_EQ(third.skipped.size(), 1U) << outdating;
        EXPECT_EQ(third.skipped[0].reason, CatalogImportSkip::unchanged);
    }
}

// Covers are compared by their bytes after being read back through the address in the item, for
// several containers with different ways of embedding a picture.
TEST(CatalogImporterTest, KeepsEachEmbeddedCoverOnceAndGivesItsFileAsTheArtwork) {
    TemporaryDirectory directory{"catalog-import-covers"};
    // Only the leading bytes are those of a PNG; the rest is text. The other covers start like a
    // JPEG in the same way.
    const std::string albumCover = std::string("\x89PNG\r\n\x1a\n", 8) + "album cover";
    const std::string singleCover = "\xff\xd8\xff\xe0 single cover";
    // The space after \xe0 matters: without it the "b" of "back" would be read as a further
    // hexadecimal digit of the escape.
    const std::string backCover = "\xff\xd8\xff\xe0 back cover";
    const auto music = directory.path() / "music";
    std::filesystem::create_directory(music);
    // The flag beside each picture marks the front cover.
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, bool>> pictures;
        std::optional<std::string> expected;
    };
    // In a.mp3 and c.ogg the back cover is embedded first, so taking the first picture found would
    // fail. f.mp3 has a picture that is no image and g.flac has none; both must still be added,
    // without artwork.
    const std::vector<Case> cases = {
        {"a.mp3", {{backCover, false}, {albumCover, true}}, albumCover},
        {"b.flac", {{albumCover, true}}, albumCover},
        {"c.ogg", {{backCover, false}, {albumCover, true}}, albumCover},
        {"d.opus", {{albumCover, true}}, albumCover},
        {"e.m4a", {{singleCover, true}}, singleCover},
        {"f.mp3", {{"<html>not a picture</html>", true}}, std::nullopt},
        {"g.flac", {}, std::nullopt},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto file = music / cases[index].name;
        // The title is the file's name, which lets the results be looked up by case below.
        encodeAudioFile(file, generateSong(40 + static_cast<int>(index), 8), 44100,
                        {{"title", cases[index].name}, {"artist", "Band"}});
        for (const auto& [picture, front] : cases[index].pictures)
            embedPicture(file, picture, front);
    }
    // The catalogue has a folder of its own, so the artwork folder beside it holds nothing but
    // what the import put there.
    const auto catalog = directory.path() / "data" / "catalog.sqlite";
    std::filesystem::create_directory(catalog.parent_path());
    const auto folder = catalog.parent_path() / "artwork";

    const auto summary = importIntoCatalog(catalog, {music});

    ASSERT_EQ(summary.added.size(), cases.size());
    std::map<std::string, std::optional<std::string>> urls;
    for (const auto& item : summary.added) {
        urls[item.title] = item.details.artworkURL;
        EXPECT_EQ(CatalogStore::item(catalog, item.identifier)->details.artworkURL, item.details.artworkURL);
    }
    for (const auto& [name, pictures, expected] : cases) {
        // Asserted, not just expected, because the address is dereferenced next.
        ASSERT_EQ(urls[name].has_value(), expected.has_value()) << name;
        if (expected) {
            EXPECT_EQ(CatalogArtwork::read(folder, *urls[name]), *expected) << name;
        }
    }
    EXPECT_EQ(urls["a.mp3"], urls["c.ogg"]) << "one album, one file";
    // Five files carry a cover, but four of them share the album's, which leaves two distinct
    // pictures to store.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);

    EXPECT_TRUE(importIntoCatalog(catalog, {music}).added.empty());
    embedPicture(music / "g.flac", albumCover);
    // The time is moved on by five seconds so that the change shows even where file times are
    // coarse.
    std::filesystem::last_write_time(music / "g.flac", std::filesystem::last_write_time(music / "g.flac") +
                                                           std::chrono::seconds(5));
    const auto changed = importIntoCatalog(catalog, {music});
    ASSERT_EQ(changed.updated.size(), 1U);
    EXPECT_TRUE(changed.added.empty());
    // The same bytes lead to the same address in a later run too, so the stored picture is shared
    // again.
    EXPECT_EQ(changed.updated.front().details.artworkURL, urls["a.mp3"]);
}

} // namespace
} // namespace platform
