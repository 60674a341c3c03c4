// Runs the real tool binary against catalogue files, as a person filling the catalogue would.
#include "core/database/TrackDatabase.h"
#include "platform/audiofile/testing/EmbeddedPicture.h"
#include "platform/audiofile/testing/EncodedAudioFile.h"
#include "platform/audiofile/testing/GeneratedAudioFile.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/StreamingMatcher.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/testing/TemporaryDirectory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program. It is handed to the tool so that
// both see the same environment, which decides where the default data folder is.
extern char** environ;

namespace orvell {
namespace {

// What one finished run left behind. The exit code stays -1 if the process did not exit by itself,
// for example when a signal ended it.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Copies the stream's buffer as a whole, which keeps white space and line ends. A file that cannot
// be opened gives an empty string.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Each test gets a fresh fixture with its own temporary directory, a song in it and a path for a
// catalogue that does not exist yet; the first add creates it.
class CatalogToolTest : public testing::Test {
protected:
    void SetUp() override {
        // The song lasts 30 seconds, which the checks of duration and total length rely on. The
        // file carries no title or artist, so adding it needs both options.
        platform::writeAudioFile(songFile, platform::referenceSong(), platform::referenceSampleRate,
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }

    // Starts the tool as a process of its own, waits for its end and returns its exit code and
    // output. The output goes to files, because a full pipe would block the tool while the test
    // waits for it.
    ToolRun run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {ORVELL_CATALOG_TOOL};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of `words`, so that vector must not change until the
        // process has been started.
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        // A null pointer marks the end of the argument list for posix_spawn.
        argv.push_back(nullptr);

        // Each run uses the same two files. O_TRUNC empties them first, so a short output is not
        // followed by the rest of an earlier, longer one.
        const auto outFile = directory.path() / "stdout";
        const auto errFile = directory.path() / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // Failure is reported by the return value and not through errno. The first word is used as
        // a path as it stands, without a search through PATH.
        const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
        // Released before the check below, so that the throw does not skip it.
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) throw std::runtime_error("Cannot start " + words.front());
        int status = 0;
        // The files can be read once the process has ended; before that the output might be
        // incomplete.
        waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit. In other cases -1 is returned, which
        // is none of the tool's exit codes.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentsOf(outFile), contentsOf(errFile)};
    }

    // The arguments that add the fixture's song under the given identifier, with the title and
    // artist its file lacks.
    std::vector<std::string> addSong(const std::string& identifier) const {
        return {"--catalog", catalog.string(), "add",  songFile.string(), "--id",
                identifier,  "--title",        "Song", "--artist",        "Artist"};
    }

    // This must stay ahead of the two paths: members are initialised in the order of their
    // declaration, and both paths are built from the directory.
    platform::TemporaryDirectory directory{"catalog-tool"};
    std::filesystem::path catalog = directory.path() / "catalog.sqlite";
    std::filesystem::path songFile = directory.path() / "song.wav";
};

// Takes one recording through its whole life: added with its details, read from the store,
// recognised by the matcher, listed and removed.
TEST_F(CatalogToolTest, AddsListsAndRemovesARecordingThatTheMatcherThenFinds) {
    // The option --catalog follows the command here and precedes it in the removal below, so both
    // positions are tried. Giving --genre twice collects two genres in that order.
    const auto added = run({"add",
                            songFile.string(),
                            "--catalog",
                            catalog.string(),
                            "--id",
                            "orvell-4711",
                            "--title",
                            "Generated Tune",
                            "--artist",
                            "Test Band",
                            "--album",
                            "Noise Songs",
                            "--release-date",
                            "2024-03-01",
                            "--duration",
                            "29.5",
                            "--isrc",
                            "GBAYE0601498",
                            "--genre",
                            "Pop",
                            "--genre",
                            "Rock",
                            "--apple-music-id",
                            "1440857781",
                            "--apple-music-url",
                            "https://music.apple.com/song/1440857781",
                            "--artwork-url",
                            "https://example.com/art.jpg"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "Added \"Generated Tune\" by Test Band as \"orvell-4711\".\n");
    // An empty error output also shows that no progress line was drawn into the file.
    EXPECT_EQ(added.err, "");

    const auto contents = platform::CatalogStore::read(catalog);
    ASSERT_EQ(contents.entries.size(), 1U);
    // The 29.5 seconds come from --duration, although the file itself lasts 30, so the comparison
    // shows that the option takes precedence.
    const platform::CatalogItem expected{"orvell-4711", "Generated Tune", "Test Band",
                                         platform::MediaItemDetails{
                                             .isrc = "GBAYE0601498",
                                             .genres = {"Pop", "Rock"},
                                             .artworkURL = "https://example.com/art.jpg",
                                             .appleMusicID = "1440857781",
                                             .appleMusicURL = "https://music.apple.com/song/1440857781",
                                             .albumTitle = "Noise Songs",
                                             .releaseDate = "2024-03-01",
                                             .duration = 29.5,
                                         }};
    EXPECT_EQ(contents.entries[0].item, expected);

    // The matcher gets a part of the song with reverb and noise added, so the match has to hold
    // for a changed sound and not just for an exact copy.
    auto heard = platform::withRoomReverb(platform::excerpt(platform::referenceSong(), 9, 12));
    platform::addWhiteNoise(heard, 6, 1);
    platform::StreamingMatcher matcher(std::make_shared<const platform::CatalogIndex>(contents.entries));
    const auto samples = platform::toInt16(heard);
    const auto verdict = matcher.feed(samples, platform::referenceSampleRate, 0);
    // Both the verdict and its item can be absent, and the checks below dereference them, so the
    // test must stop here if either is.
    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, "orvell-4711");
    EXPECT_EQ(verdict->mediaItem->details, expected.details);
    // The excerpt begins at second 9 of the song, and the matcher has to find that place to within
    // half a second.
    EXPECT_NEAR(verdict->mediaItem->matchOffset, 9, 0.5);

    const auto listed = run({"list", "--catalog", catalog.string()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // Comparing the whole line fixes the order of the columns, the single decimal of the duration
    // and the comma between genres.
    EXPECT_EQ(listed.out,
              "orvell-4711\tGenerated Tune\tTest Band\tNoise Songs\t2024-03-01\t29.5\tGBAYE0601498\t"
              "Pop, Rock\t1440857781\thttps://music.apple.com/song/1440857781\t"
              "https://example.com/art.jpg\n");

    const auto removed = run({"--catalog", catalog.string(), "remove", "orvell-4711"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed \"orvell-4711\".\n");
    EXPECT_TRUE(platform::CatalogStore::read(catalog).entries.empty());
    // An empty catalogue prints nothing at all, not even a heading.
    EXPECT_EQ(run({"list", "--catalog", catalog.string()}).out, "");
}

TEST_F(CatalogToolTest, RemovingASongRemovesTheCoverNoOtherSongShows) {
    // The space after the last \xff ends the escape sequence. A letter from a to f in its place
    // would be read as one more hexadecimal digit.
    const std::string shared = "\xff\xd8\xff shared cover";
    const std::string own = "\xff\xd8\xff own cover";
    const auto music = directory.path() / "music";
    std::filesystem::create_directory(music);
    // Two songs share a cover and the third has its own, so removing One must leave its cover in
    // place while removing Three must delete one.
    const std::vector<std::pair<std::string, std::string>> songs = {
        {"One", shared}, {"Two", shared}, {"Three", own}};
    for (std::size_t index = 0; index < songs.size(); ++index) {
        const auto file = music / (songs[index].first + ".flac");
        platform::encodeAudioFile(file, platform::generateSong(70 + static_cast<int>(index), 8), 44100,
                                  {{"title", songs[index].first}, {"artist", "Band"}});
        // The picture is added to the finished file, so it has to come after the encoding.
        platform::embedPicture(file, songs[index].second);
    }
    ASSERT_EQ(run({"--catalog", catalog.string(), "add", music.string()}).exitCode, 0);
    // No identifiers were given for the folder, so the ones the tool chose are looked up by title.
    // The copy also keeps the cover address of a song after its removal, when the store no longer
    // has it.
    std::map<std::string, platform::CatalogItem> items;
    for (auto& item : platform::CatalogStore(catalog).items())
        items[item.title] = item;
    const auto folder = platform::CatalogArtwork::folder(catalog);
    // at() throws for an unknown title, where [] would quietly add an empty item and try to remove
    // that.
    const auto removing = [&](const std::string& title) {
        return run({"--catalog", catalog.string(), "remove", items.at(title).identifier}).exitCode;
    };

    ASSERT_EQ(removing("One"), 0);
    EXPECT_EQ(platform::CatalogArtwork::read(folder, *items["Two"].details.artworkURL), shared);
    ASSERT_EQ(removing("Three"), 0);
    EXPECT_THROW(platform::CatalogArtwork::read(folder, *items["Three"].details.artworkURL),
                 platform::CatalogArtworkError);
    // Checked a second time because the removal of Three cleaned the same folder again.
    EXPECT_EQ(platform::CatalogArtwork::read(folder, *items["Two"].details.artworkURL), shared);
}

// Leaves out --catalog, so the tool has to find the path by itself and the test works it out from
// the same environment. The data folder must hold no catalogue entries beforehand, as exactly one
// is expected afterwards.
TEST_F(CatalogToolTest, FillsTheCatalogueInTheApplicationDataFolderByDefault) {
    const auto added =
        run({"add", songFile.string(), "--id", "orvell-1", "--title", "Song", "--artist", "Artist"});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    // The container can be dereferenced without a check, since the add above succeeded and needed
    // the same folder.
    const auto defaultCatalog = *TrackDatabase::appGroupContainer() / platform::CatalogStore::fileName;
    const auto contents = platform::CatalogStore::read(defaultCatalog);
    ASSERT_EQ(contents.entries.size(), 1U);
    EXPECT_EQ(contents.entries[0].item.details.duration, 30) << "the length of the file";
    EXPECT_EQ(contents.entries[0].item.details.genres, std::vector<std::string>{});
    // Album and release date are the two empty columns before the duration, and five more empty
    // ones follow it. The length comes from the file and is printed with one decimal.
    EXPECT_EQ(run({"list"}).out, "orvell-1\tSong\tArtist\t\t\t30.0\t\t\t\t\t\n");
    // This catalogue is not in the fixture's directory, so an item left in it would still be there
    // for the next run of the test.
    EXPECT_EQ(run({"remove", "orvell-1"}).exitCode, 0);
    EXPECT_TRUE(platform::CatalogStore::read(defaultCatalog).entries.empty());
}

// Puts the item straight into the store instead of using the add command, so that control
// characters are sure to be in the catalogue when it is listed.
TEST_F(CatalogToolTest, ListsStoredControlCharactersNeitherToTheTerminalNorAcrossColumns) {
    platform::CatalogItem item{
        .identifier = "orvell-1", .title = "\x1b[2JSong", .artist = "Two\tArtists", .details = {}};
    item.details.albumTitle = "Line\nBreak";
    item.details.genres = {"\x1b[31mPop"};
    // No sound is matched in this test, so a few arbitrary numbers serve as the fingerprint.
    const std::vector<std::uint32_t> fingerprint{1, 2, 3};
    platform::CatalogStore(catalog).add(item, fingerprint);

    const auto listed = run({"list", "--catalog", catalog.string()});

    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // The escape character is dropped, while a tab or line break becomes a space, so
    // "Two\tArtists" is printed as "Two Artists". What is left of a sequence, such as [2J, is
    // ordinary text, and the line still has eleven columns.
    EXPECT_EQ(listed.out, "orvell-1\t[2JSong\tTwo Artists\tLine Break\t\t\t\t[31mPop\t\t\t\n");
}

// Adds the same folder three times: first everything is new, then nothing has changed, and at last
// one file has a later time.
TEST_F(CatalogToolTest, CataloguesAMusicFolderWithItsTagsAndLaterOnlyWhatChanged) {
    // The seed decides the sound and also the title and album, so a song can be traced from its
    // file to its entry. The options are passed on to the encoder.
    struct Song {
        std::string file;
        int seed;
        std::vector<std::string> options;
    };
    // Five formats at different depths show that subfolders are searched and that tags are read
    // from each of these formats.
    const std::vector<Song> songs = {{"a/one.mp3", 11, {"-b:a", "128k"}},
                                     {"a/two.flac", 12, {}},
                                     {"b/deeper/three.ogg", 13, {}},
                                     {"b/four.opus", 14, {}},
                                     {"five.m4a", 15, {}}};
    const auto music = directory.path() / "Music";
    for (const auto& song : songs) {
        const auto file = music / song.file;
        // Does nothing when the folder is there already, as for the second song in a.
        std::filesystem::create_directories(file.parent_path());
        platform::encodeAudioFile(file, platform::generateSong(song.seed, 20, platform::referenceSampleRate),
                                  platform::referenceSampleRate,
                                  {{"title", "Song " + std::to_string(song.seed)},
                                   {"artist", "Band"},
                                   {"album", "Album " + std::to_string(song.seed)},
                                   {"date", "2021-05-04"},
                                   {"genre", "Pop"}},
                                  song.options);
    }
    // Neither of these two files may enter the catalogue. The song without tags is reported as
    // skipped, while the text file is passed over without a message or a count.
    std::filesystem::copy_file(songFile, music / "untagged.wav");
    std::ofstream(music / "notes.txt") << "not music\n";

    const auto first = run({"--catalog", catalog.string(), "add", music.string()});
    // The run succeeds despite the skipped file, because that file was found in the folder and not
    // named itself.
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err,
              "orvell-catalog: The audio file \"" + (music / "untagged.wav").string() +
                  "\" has no title or no artist in its tags; give them with --title and --artist.\n");
    EXPECT_NE(first.out.find("5 added, 0 updated, 1 skipped: 0 unchanged, 1 without title or artist"),
              std::string::npos)
        << first.out;
    const auto contents = platform::CatalogStore::read(catalog);
    ASSERT_EQ(contents.entries.size(), 5U);
    // The tool chose the identifiers, so titles serve to find the entries, whatever order the
    // store returns them in.
    std::map<std::string, platform::CatalogEntry> byTitle;
    for (const auto& entry : contents.entries)
        byTitle[entry.item.title] = entry;
    for (const auto& song : songs) {
        const auto title = "Song " + std::to_string(song.seed);
        // The test has to stop at a missing title, since the lookup below would otherwise create
        // an empty entry and check that.
        ASSERT_TRUE(byTitle.contains(title)) << song.file;
        const auto& item = byTitle[title].item;
        EXPECT_EQ(item.artist, "Band") << song.file;
        EXPECT_EQ(item.details.albumTitle, "Album " + std::to_string(song.seed)) << song.file;
        EXPECT_EQ(item.details.releaseDate, "2021-05-04") << song.file;
        EXPECT_EQ(item.details.genres, std::vector<std::string>{"Pop"}) << song.file;
        // Lossy formats may pad the sound a little, hence the tolerance. An absent length counts
        // as 0 and fails the check.
        EXPECT_NEAR(item.details.duration.value_or(0), 20, 0.1) << song.file;
    }

    // The sound is generated again from seed 13, while the catalogue's fingerprint was taken from
    // the compressed three.ogg, so the match also has to survive the encoding.
    auto heard = platform::withRoomReverb(
        platform::excerpt(platform::generateSong(13, 20, platform::referenceSampleRate), 5, 9));
    platform::addWhiteNoise(heard, 6, 1);
    platform::StreamingMatcher matcher(std::make_shared<const platform::CatalogIndex>(contents.entries));
    const auto verdict = matcher.feed(platform::toInt16(heard), platform::referenceSampleRate, 0);
    ASSERT_TRUE(verdict && verdict->mediaItem);
    EXPECT_EQ(verdict->mediaItem->shazamID, byTitle["Song 13"].item.identifier);
    EXPECT_EQ(verdict->mediaItem->details.albumTitle, "Album 13");

    const auto again = run({"--catalog", catalog.string(), "add", music.string()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The five songs are unchanged, and the untagged file is turned down again, which makes six
    // skipped.
    EXPECT_NE(again.out.find("0 added, 0 updated, 6 skipped: 5 unchanged, 1 without title or artist"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(platform::CatalogStore::read(catalog).revision, contents.revision) << "nothing was written";

    const auto touched = music / "b/four.opus";
    // Only the time of the file changes and not its content, which is enough for the tool to treat
    // it as changed. A full hour is well above the resolution of file times.
    std::filesystem::last_write_time(touched,
                                     std::filesystem::last_write_time(touched) + std::chrono::hours(1));
    const auto third = run({"--catalog", catalog.string(), "add", music.string()});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    // The identifier is the one from the first run: an update keeps it, so references to the song
    // stay valid.
    EXPECT_NE(third.out.find("Updated \"Song 14\" by Band as \"" + byTitle["Song 14"].item.identifier + "\""),
              std::string::npos)
        << third.out;
    EXPECT_NE(third.out.find("0 added, 1 updated, 5 skipped: 4 unchanged"), std::string::npos) << third.out;
    const auto after = platform::CatalogStore::read(catalog);
    // One updated song raises the revision by one step, and its entry is replaced rather than
    // joined by a sixth.
    EXPECT_EQ(after.revision, contents.revision + 1);
    EXPECT_EQ(after.entries.size(), 5U);
}

TEST_F(CatalogToolTest, NamesTheCataloguesSizeAndAMissingPathFailsTheRun) {
    ASSERT_EQ(run(addSong("orvell-1")).exitCode, 0);
    const auto missing = directory.path() / "nowhere";
    // The missing path comes first, so the result for the song shows that the run goes on after
    // it. The song needs no title or artist this time, as it is in the catalogue and unchanged.
    const auto result = run({"--catalog", catalog.string(), "add", missing.string(), songFile.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "orvell-catalog: Cannot read the audio file \"" + missing.string() +
                              "\": No such file or directory\n");
    // The missing path is not part of the skipped count, which covers the song alone.
    EXPECT_NE(result.out.find("0 added, 0 updated, 1 skipped: 1 unchanged"), std::string::npos) << result.out;

    const auto stats = run({"--catalog", catalog.string(), "stats"});
    EXPECT_EQ(stats.exitCode, 0);
    // The comparison stops before the catalogue's path and size, which are not the same on every
    // run.
    EXPECT_EQ(stats.out.substr(0, stats.out.find("Catalogue:")), "Items: 1\nTotal length: 0:00:30\n");
}

// One command line that has to fail. The name identifies the case when a check fails, and the
// message is the beginning of the expected error output, not necessarily all of it.
struct FailureCase {
    std::string name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
};

// Runs the failing commands one after another and compares the catalogue afterwards with its state
// from before. As none of them may change it, the cases do not depend on their order.
TEST_F(CatalogToolTest, FailsClearlyAndLeavesTheCatalogueAsItWas) {
    ASSERT_EQ(run(addSong("orvell-1")).exitCode, 0);
    const auto before = platform::CatalogStore::read(catalog);
    // The name is that of an audio file, so it is the content that has to be turned down.
    const auto textFile = directory.path() / "lyrics.wav";
    std::ofstream(textFile) << "la la la\n";
    const auto garbage = directory.path() / "garbage.sqlite";
    std::ofstream(garbage) << "not a database";
    const auto missing = directory.path() / "missing.flac";
    const auto otherSong = directory.path() / "other.wav";
    // A copy under another path is needed, because song.wav is in the catalogue already and would
    // count as unchanged.
    std::filesystem::copy_file(songFile, otherSong);
    // Ten seconds are long enough for the matcher, so the low volume is the one reason left for
    // turning the recording down.
    auto whisper = platform::excerpt(platform::referenceSong(), 0, 10);
    for (float& sample : whisper)
        sample *= 3.5e-5F;
    const auto silence = directory.path() / "silence.wav";
    // Samples are stored as floating-point numbers because one step of 16-bit sound is about
    // 3.05e-5. Samples of at most 1, scaled by 3.5e-5, would be rounded there to 0 or a single
    // step.
    platform::writeAudioFile(silence, whisper, platform::referenceSampleRate,
                             SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto shortSong = directory.path() / "short.wav";
    platform::writeAudioFile(shortSong, platform::excerpt(platform::referenceSong(), 0, 2),
                             platform::referenceSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto catalogArgument = std::vector<std::string>{"--catalog", catalog.string()};
    // Takes its own copy of the arguments, so the option can be put in front without changing the
    // caller's list. Cases that need another catalogue write the option out themselves.
    auto withCatalog = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), catalogArgument.begin(), catalogArgument.end());
        return arguments;
    };

    // Exit code 2 stands for a command line that cannot be carried out as written and 1 for work
    // that failed. The message for undecodable audio stops before the decoder's own reason, and
    // those for usage errors stop after the heading of the usage text. In the last case the path
    // runs through a plain file, so the catalogue counts as absent and the removal reports an
    // unknown item.
    const std::vector<FailureCase> cases = {
        {"missing file",
         withCatalog({"add", missing.string(), "--id", "orvell-2", "--title", "T", "--artist", "A"}), 1,
         "orvell-catalog: Cannot read the audio file \"" + missing.string() +
             "\": No such file or directory\n"},
        {"not audio",
         withCatalog({"add", textFile.string(), "--id", "orvell-2", "--title", "T", "--artist", "A"}), 1,
         "orvell-catalog: The audio file \"" + textFile.string() + "\" cannot be decoded: "},
        {"silent recording",
         withCatalog({"add", silence.string(), "--id", "orvell-2", "--title", "T", "--artist", "A"}), 1,
         "orvell-catalog: The audio file \"" + silence.string() +
             "\" is silent: there is no sound in it to recognise.\n"},
        {"too short",
         withCatalog({"add", shortSong.string(), "--id", "orvell-2", "--title", "T", "--artist", "A"}), 1,
         fmt::format(
             "orvell-catalog: The audio file \"{}\" is too short to be recognised: it needs at least "
             "{:.1f} seconds of sound.\n",
             shortSong.string(),
             platform::Fingerprinter::secondsForItems(platform::StreamingMatcher::Options{}.minimumItems))},
        {"duplicate",
         withCatalog({"add", otherSong.string(), "--id", "orvell-1", "--title", "T", "--artist", "A"}), 1,
         "orvell-catalog: The catalogue already has an item with the identifier \"orvell-1\".\n"},
        {"unknown item", withCatalog({"remove", "orvell-9"}), 1,
         "orvell-catalog: The catalogue has no item with the identifier \"orvell-9\".\n"},
        {"missing title", withCatalog({"add", otherSong.string(), "--id", "orvell-2", "--artist", "A"}), 1,
         "orvell-catalog: The audio file \"" + otherSong.string() +
             "\" has no title or no artist in its tags; give them with --title and --artist.\n"},
        {"identifier for a folder", withCatalog({"add", directory.path().string(), "--id", "orvell-2"}), 2,
         "orvell-catalog: The option --id names one item, so add takes a single file with it.\n\nUsage:\n"},
        {"identifier for several files",
         withCatalog({"add", songFile.string(), otherSong.string(), "--id", "orvell-2"}), 2,
         "orvell-catalog: The option --id names one item, so add takes a single file with it.\n\nUsage:\n"},
        {"unknown option", withCatalog({"list", "--all"}), 2,
         "orvell-catalog: The following argument was not expected: --all\n\nUsage:\n"},
        {"no command", catalogArgument, 2, "orvell-catalog: No command given.\n\nUsage:\n"},
        {"not a catalogue",
         {"--catalog", garbage.string(), "list"},
         1,
         "orvell-catalog: The catalogue \"" + garbage.string() + "\" cannot be read.\n"},
        {"catalogue under a file",
         {"--catalog", (garbage / "catalog.sqlite").string(), "remove", "orvell-1"},
         1,
         "orvell-catalog: The catalogue has no item with the identifier \"orvell-1\".\n"},
    };
    for (const auto& [name, arguments, exitCode, message] : cases) {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitCode, exitCode) << name;
        // A failed command prints no result, and for one named file there is no summary either.
        EXPECT_EQ(result.out, "") << name;
        // substr shortens to what is there, so an output shorter than the message fails the
        // comparison instead of throwing.
        EXPECT_EQ(result.err.substr(0, message.size()), message) << name;
    }

    const auto after = platform::CatalogStore::read(catalog);
    // The revision would also give away a write that left the same contents behind.
    EXPECT_EQ(after.revision, before.revision);
    ASSERT_EQ(after.entries.size(), 1U);
    EXPECT_EQ(after.entries[0].item, before.entries[0].item);
    EXPECT_EQ(after.entries[0].fingerprint, before.entries[0].fingerprint);
    // A file that is not a catalogue has to be left as it is and not be overwritten with a new
    // one.
    EXPECT_EQ(contentsOf(garbage), "not a database");
}

TEST_F(CatalogToolTest, ReportsACatalogueThatCannotBeCreated) {
    // A plain file stands where a folder would have to be. This stops the creation even for a user
    // whom file permissions would not hold back.
    const auto blocker = directory.path() / "file";
    std::ofstream(blocker) << "in the way";
    const auto path = blocker / "catalog.sqlite";

    // The song and its options are in order, so the catalogue's path is the only thing that can
    // make this command fail.
    const auto result = run({"--catalog", path.string(), "add", songFile.string(), "--id", "orvell-1",
                             "--title", "Song", "--artist", "Artist"});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "orvell-catalog: The catalogue \"" + path.string() + "\" cannot be opened for writing.\n");
}

} // namespace
} // namespace orvell
