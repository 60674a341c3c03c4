/*
 * Checks the command-line parser by comparing whole parsed commands, and its refusals through a
 * table of bad lines with the error each must give. The last test runs the tool itself and checks
 * which stream receives the text and which exit value comes back. Most cases go through parse(),
 * and many refusals extend one valid add line so that a single detail is at fault.
 */
#include "apps/orvell-catalog/CatalogCommand.h"

#include "apps/orvell-catalog/CatalogTool.h"
#include "apps/orvell-catalog/CatalogToolError.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace orvell {
namespace {

using Arguments = std::vector<std::string>;

// The span only views the caller's vector, which stays alive until this call has returned.
CatalogCommand parse(const Arguments& arguments) {
    return parseCatalogCommand(arguments);
}

// Valid as it stands, so when a case appends something to it, the addition is the reason for the
// refusal.
const Arguments minimalAdd = {"add", "song.wav", "--id", "ID-1", "--title", "Title", "--artist", "Artist"};

// Takes its first argument by value, so extending minimalAdd leaves the shared constant unchanged
// for the other cases.
Arguments with(Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Mixes "--name value" with "--name=value", puts --catalog before the command and the path after
// all options. Some values sit at the edge of what the checks allow: a title with multi-byte
// characters, a leap day, and a URL scheme in capitals that must come back as typed.
TEST(CatalogCommandTest, ReadsEveryDetailOfAnAdditionInEitherOptionForm) {
    const auto command = parse({"--catalog=/tmp/c.sqlite",
                                "add",
                                "--title",
                                "Ünïcode Title",
                                "--id=ID-1",
                                "--artist",
                                "Artist",
                                "--isrc",
                                "USRC17607839",
                                "--genre",
                                "Pop",
                                "--genre=Rock",
                                "--artwork-url",
                                "https://example.com/art.jpg",
                                "--apple-music-id",
                                "1440857781",
                                "--apple-music-url=HTTPS://music.apple.com/song/1440857781",
                                "--album",
                                "Album",
                                "--release-date",
                                "2024-02-29",
                                "--duration",
                                "215.5",
                                "song.wav"});

    platform::CatalogImportOptions options{"ID-1", "Ünïcode Title", "Artist",
                                           platform::MediaItemDetails{
                                               .isrc = "USRC17607839",
                                               .genres = {"Pop", "Rock"},
                                               .artworkURL = "https://example.com/art.jpg",
                                               .appleMusicID = "1440857781",
                                               .appleMusicURL = "HTTPS://music.apple.com/song/1440857781",
                                               .albumTitle = "Album",
                                               .releaseDate = "2024-02-29",
                                               .duration = 215.5,
                                           }};
    // Comparing the whole command also catches a field that was filled although nothing was given
    // for it.
    EXPECT_EQ(command, (CatalogCommand{"/tmp/c.sqlite", AddCommand{{"song.wav"}, options}}));
}

TEST(CatalogCommandTest, LeavesDetailsThatWereNotGivenUnknown) {
    const auto command = parse(minimalAdd);

    // No catalogue path means the application's own file, and the empty braces stand for details
    // without any value.
    EXPECT_EQ(command,
              (CatalogCommand{
                  std::nullopt,
                  AddCommand{{"song.wav"}, platform::CatalogImportOptions{"ID-1", "Title", "Artist", {}}}}));
}

// Neither title nor artist is given here: the parser accepts that, because the tags of the files
// can supply them.
TEST(CatalogCommandTest, AddsSeveralPathsWithTheirOwnTagsAndReadsStats) {
    platform::CatalogImportOptions albumOnly;
    albumOnly.details.albumTitle = "Album";
    EXPECT_EQ(parse({"add", "Music", "song.flac", "--album", "Album"}),
              (CatalogCommand{std::nullopt, AddCommand{{"Music", "song.flac"}, albumOnly}}));
    // Here --catalog follows the command, so it must be passed up from the subcommand to the
    // application.
    EXPECT_EQ(parse({"stats", "--catalog", "c.sqlite"}), (CatalogCommand{"c.sqlite", StatsCommand{}}));
}

TEST(CatalogCommandTest, ReadsListRemoveAndHelp) {
    EXPECT_EQ(parse({"list"}), (CatalogCommand{std::nullopt, ListCommand{}}));
    // An identifier is taken as it is, including the space inside it.
    EXPECT_EQ(parse({"remove", "ID 1", "--catalog", "c.sqlite"}),
              (CatalogCommand{"c.sqlite", RemoveCommand{"ID 1"}}));
    // The last line has an unknown option and no identifier. CLI11 throws on it, yet the help
    // request found among the raw arguments wins over both mistakes.
    for (const auto& arguments : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"add", "--help"},
                                  Arguments{"remove", "-h", "--bogus"}})
        EXPECT_EQ(parse(arguments), CatalogCommand{}) << arguments.front();
}

// One bad command line and the error expected for it. The message is the complete text for the
// tool's own errors, but only a fragment for invalidCommandLine, so that those rows do not depend
// on CLI11's exact wording.
struct RefusalCase {
    Arguments arguments;
    CatalogToolErrorCode code;
    std::string message;
};

class CatalogCommandRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(CatalogCommandRefusalTest, RefusesWithAClearError) {
    const auto& [arguments, code, message] = GetParam();
    try {
        parse(arguments);
        // Without this an accepted line would pass unnoticed, since the other expectations run
        // only in the catch block. An exception of another type is not caught here, and GoogleTest
        // reports it as a failure.
        ADD_FAILURE() << "accepted";
    } catch (const CatalogToolError& error) {
        EXPECT_EQ(error.code(), code);
        // CLI11 words its own errors; they must name what is wrong.
        if (code == CatalogToolErrorCode::invalidCommandLine)
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        else
            EXPECT_EQ(error.what(), message);
        // Every row is a mistake in the command line, so each error must also be classed as one.
        EXPECT_TRUE(error.isUsageError());
    }
}

// Rows differ in the check they reach. "2023-2-28" fails on length, "20-3-02-28" has ten
// characters but misplaced hyphens, and "2023-02-29" is well formed but not in the calendar.
// "Caf\xE9" ends in a lone byte that is not valid UTF-8. "USRC1760783X" is wrong only in its last
// character. An empty value written with an equals sign is refused by CLI11, while a separate
// blank argument reaches the tool's own check. Tests are named by row index, so inserting a row
// renames those after it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CatalogCommandRefusalTest,
    testing::Values(
        RefusalCase{{}, CatalogToolErrorCode::missingCommand, "No command given."},
        RefusalCase{{"play"}, CatalogToolErrorCode::invalidCommandLine, "play"},
        RefusalCase{{"list", "--verbose"}, CatalogToolErrorCode::invalidCommandLine, "--verbose"},
        RefusalCase{{"list", "-v"}, CatalogToolErrorCode::invalidCommandLine, "-v"},
        RefusalCase{{"list", "--catalog"}, CatalogToolErrorCode::invalidCommandLine, "--catalog"},
        RefusalCase{with(minimalAdd, {"--album"}), CatalogToolErrorCode::invalidCommandLine, "--album"},
        RefusalCase{with(minimalAdd, {"--id", "ID-2"}), CatalogToolErrorCode::invalidCommandLine, "--id"},
        RefusalCase{{"list", "--title", "Title"}, CatalogToolErrorCode::invalidCommandLine, "--title"},
        RefusalCase{
            {"--title", "Title", "add", "song.wav"}, CatalogToolErrorCode::invalidCommandLine, "--title"},
        RefusalCase{{"add", "--id", "ID-1", "--title", "Title", "--artist", "Artist"},
                    CatalogToolErrorCode::missingArgument,
                    "The add command needs PATH."},
        RefusalCase{
            {"remove"}, CatalogToolErrorCode::missingArgument, "The remove command needs IDENTIFIER."},
        RefusalCase{{"remove", "ID-1", "ID-2"}, CatalogToolErrorCode::invalidCommandLine, "ID-2"},
        RefusalCase{{"list", "everything"}, CatalogToolErrorCode::invalidCommandLine, "everything"},
        RefusalCase{{"add", "a.mp3", "b.mp3", "--id", "ID-1"},
                    CatalogToolErrorCode::identifierForSeveralFiles,
                    "The option --id names one item, so add takes a single file with it."},
        RefusalCase{{"list", "--catalog="}, CatalogToolErrorCode::invalidCommandLine, "--catalog"},
        RefusalCase{{"list", "--catalog", ""},
                    CatalogToolErrorCode::blankValue,
                    "The option --catalog needs a value that is not blank."},
        RefusalCase{{"add", "song.wav", "--id", " ", "--title", "Title", "--artist", "Artist"},
                    CatalogToolErrorCode::blankValue,
                    "The option --id needs a value that is not blank."},
        RefusalCase{with(minimalAdd, {"--genre", "Pop", "--genre="}),
                    CatalogToolErrorCode::invalidCommandLine, "--genre"},
        RefusalCase{with(minimalAdd, {"--genre", "Pop", "--genre", " "}), CatalogToolErrorCode::blankValue,
                    "The option --genre needs a value that is not blank."},
        RefusalCase{{"add", "song.wav", "--id", "ID-1", "--title", "Two\tColumns", "--artist", "Artist"},
                    CatalogToolErrorCode::invalidText,
                    "The value of --title must be UTF-8 text without control characters."},
        RefusalCase{with(minimalAdd, {"--album", "Caf\xE9"}), CatalogToolErrorCode::invalidText,
                    "The value of --album must be UTF-8 text without control characters."},
        RefusalCase{with(minimalAdd, {"--genre", "Line\nbreak"}), CatalogToolErrorCode::invalidText,
                    "The value of --genre must be UTF-8 text without control characters."},
        RefusalCase{with(minimalAdd, {"--release-date", "2023-02-29"}),
                    CatalogToolErrorCode::invalidReleaseDate,
                    "The release date \"2023-02-29\" is not a date written as yyyy-MM-dd."},
        RefusalCase{with(minimalAdd, {"--release-date", "2023-2-28"}),
                    CatalogToolErrorCode::invalidReleaseDate,
                    "The release date \"2023-2-28\" is not a date written as yyyy-MM-dd."},
        RefusalCase{with(minimalAdd, {"--release-date", "20-3-02-28"}),
                    CatalogToolErrorCode::invalidReleaseDate,
                    "The release date \"20-3-02-28\" is not a date written as yyyy-MM-dd."},
        RefusalCase{with(minimalAdd, {"--duration", "0"}), CatalogToolErrorCode::invalidDuration,
                    "The duration \"0\" is not a positive number of seconds."},
        RefusalCase{with(minimalAdd, {"--duration", "-3"}), CatalogToolErrorCode::invalidDuration,
                    "The duration \"-3\" is not a positive number of seconds."},
        RefusalCase{with(minimalAdd, {"--duration", "3 min"}), CatalogToolErrorCode::invalidDuration,
                    "The duration \"3 min\" is not a positive number of seconds."},
        RefusalCase{with(minimalAdd, {"--duration", "inf"}), CatalogToolErrorCode::invalidDuration,
                    "The duration \"inf\" is not a positive number of seconds."},
        RefusalCase{with(minimalAdd, {"--duration", "nan"}), CatalogToolErrorCode::invalidDuration,
                    "The duration \"nan\" is not a positive number of seconds."},
        RefusalCase{with(minimalAdd, {"--isrc", "usrc17607839"}), CatalogToolErrorCode::invalidISRC,
                    "The ISRC \"usrc17607839\" is not 12 capital letters and digits such as USRC17607839."},
        RefusalCase{
            with(minimalAdd, {"--isrc", "US-RC1-76-07839"}), CatalogToolErrorCode::invalidISRC,
            "The ISRC \"US-RC1-76-07839\" is not 12 capital letters and digits such as USRC17607839."},
        RefusalCase{with(minimalAdd, {"--isrc", "USRC1760783X"}), CatalogToolErrorCode::invalidISRC,
                    "The ISRC \"USRC1760783X\" is not 12 capital letters and digits such as USRC17607839."},
        RefusalCase{with(minimalAdd, {"--artwork-url", "ftp://example.com/a.jpg"}),
                    CatalogToolErrorCode::invalidURL,
                    "The value \"ftp://example.com/a.jpg\" of --artwork-url is not an http or https URL."},
        RefusalCase{with(minimalAdd, {"--apple-music-url", "music.apple.com/song/1"}),
                    CatalogToolErrorCode::invalidURL,
                    "The value \"music.apple.com/song/1\" of --apple-music-url is not an http or https URL."},
        RefusalCase{with(minimalAdd, {"--apple-music-url", "https:///song"}),
                    CatalogToolErrorCode::invalidURL,
                    "The value \"https:///song\" of --apple-music-url is not an http or https URL."}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::to_string(info.index); });

// Covers the three outcomes in turn with the same two streams: help on the output stream, a wrong
// line on the error stream, and the version on the output stream.
TEST(CatalogToolTest, ShowsTheUsageOnRequestAndWithEveryCommandLineError) {
    std::ostringstream out;
    std::ostringstream err;

    EXPECT_EQ(runCatalogTool(Arguments{"--help"}, out, err), CatalogToolExit::success);
    EXPECT_EQ(out.str(), catalogToolUsage());
    EXPECT_EQ(err.str(), "");
    // Shows that the file name was put into the text. The comparison with catalogToolUsage() could
    // not, as both sides would contain the same unfilled placeholder.
    EXPECT_NE(out.str().find("catalog.sqlite in $XDG_DATA_HOME/orvell"), std::string::npos);

    // Only the output needs emptying, because the error stream was just found empty.
    out.str("");
    EXPECT_EQ(runCatalogTool(Arguments{"list", "--verbose"}, out, err), CatalogToolExit::usage);
    EXPECT_EQ(out.str(), "");
    // Fixes the entire error output: program name, CLI11's message, a blank line and the usage.
    // Unlike the refusal table, this depends on the library's exact wording, so a CLI11 update
    // that rephrases the message would fail here.
    EXPECT_EQ(err.str(),
              "orvell-catalog: The following argument was not expected: --verbose\n\n" + catalogToolUsage());

    // Both streams are emptied now, as the refused line wrote to the error stream.
    out.str("");
    err.str("");
    EXPECT_EQ(runCatalogTool(Arguments{"--version"}, out, err), CatalogToolExit::success);
    // Compares the start alone, so the test does not need changing with each version number.
    EXPECT_TRUE(out.str().starts_with("orvell-catalog ")) << out.str();
}

} // namespace
} // namespace orvell
