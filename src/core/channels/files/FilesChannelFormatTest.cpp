/*
 * Pins down the exact text of an export, without touching a folder or a database. CsvEncoder is
 * checked on its own first, then the static text functions of FilesChannel that build JSON lines,
 * whole files and the enrichment signature. The fixture supplies one listen full of awkward
 * values; a test passes it on as it is or changes its own copy, together with the channel types
 * whose enrichments are to be written.
 */
#include "core/channels/files/CsvEncoder.h"
#include "core/channels/files/FilesChannel.h"
#include "core/channels/files/FilesChannelError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono;

struct FieldCase {
    std::string text;
    std::string written;
};

TEST(CsvEncoder, QuotesOnlyFieldsWithQuotesCommasOrLineFeeds) {
    // A quote inside a field is doubled and the field wrapped in quotes, so a lone quote becomes
    // four. A carriage return, outer spaces, a semicolon and non-ASCII letters do not cause
    // quoting.
    const std::vector<FieldCase> cases{
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"\"", "\"\"\"\""},
        {"carriage\rreturn", "carriage\rreturn"},
        {"  padded  ", "  padded  "},
        {"semi; colon", "semi; colon"},
        {"Ümlaut 東京", "Ümlaut 東京"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(CsvEncoder::field(testCase.text), testCase.written) << testCase.text;
}

TEST(CsvEncoder, WritesTheHeaderFirstAndEndsEveryRowWithALineFeed) {
    // An empty field stays as nothing between its commas, so three empty fields give ",,".
    EXPECT_EQ(CsvEncoder::encode({{"1", "", "x,y"}, {"", "", ""}}, CsvEncoder::Row{"a", "b", "c"}),
              "a,b,c\n1,,\"x,y\"\n,,\n");
    EXPECT_EQ(CsvEncoder::encode({}, CsvEncoder::Row{"a", "b"}), "a,b\n");
    EXPECT_EQ(CsvEncoder::encode({{"only"}}), "only\n");
}

class ExportFormatTest : public ::testing::Test {
protected:
    // The title mixes quotes, a comma, a slash, a backslash, a line feed and a tab. The duration
    // and the recognition time have fractions that the export drops, and the id is parsed from
    // lower case but written in upper case.
    static TrackWithContext sampleListen() {
        TrackWithContext listen;
        listen.track = Track{.id = *platform::UUID::parse("11111111-2222-3333-4444-555555555555"),
                             .isrc = "USRC17607839",
                             .title = "Say \"Hi\", /now\\\n\t",
                             .artist = "Ümlaut Band",
                             .genre = "Pop",
                             .artworkURL = "https://img.example/a/b.jpg",
                             .duration = 215.9,
                             .firstReleaseDate = "2019-05-01"};
        listen.listen = ListenEvent{.id = *platform::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                                    .trackID = listen.track.id,
                                    .recognizedAt = sys_days(2025y / March / 14) + 9h + 26min + 53s + 250ms};
        listen.enrichments[ChannelType::lastfm] =
            ServiceEnrichment{.trackID = listen.track.id,
                              .channelID = ChannelType::lastfm,
                              .status = ServiceEnrichmentStatus::completed,
                              .url = "https://last.fm/x",
                              .albumTitle = "From LFM"};
        // An enrichment without any details still appears: as "deezer":{} in JSON and as five
        // empty fields in CSV.
        listen.enrichments[ChannelType::deezer] =
            ServiceEnrichment{.trackID = listen.track.id, .channelID = ChannelType::deezer};
        // spotify is not among the channel types the tests pass, so its URL must not turn up in
        // either format.
        listen.enrichments[ChannelType::spotify] = ServiceEnrichment{
            .trackID = listen.track.id, .channelID = ChannelType::spotify, .url = "https://open.spotify/x"};
        return listen;
    }

    const std::vector<ChannelType> deezerAndLastFM{ChannelType::deezer, ChannelType::lastfm};
};

TEST_F(ExportFormatTest, AJSONLineHasSortedKeysAndLeavesMissingValuesOut) {
    // 215.9 seconds is cut to 215, not rounded, and "2019-05-01" yields the release year 2019. The
    // track has no album title of its own, so the top-level one comes from the lastfm enrichment.
    EXPECT_EQ(
        FilesChannel::jsonLine(sampleListen(), deezerAndLastFM),
        R"({"albumTitle":"From LFM","artist":"Ümlaut Band","artworkURL":"https://img.example/a/b.jpg",)"
        R"("durationSeconds":215,"enrichments":{"deezer":{},"lastfm":{"albumTitle":"From LFM",)"
        R"("url":"https://last.fm/x"}},"genres":["Pop"],"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
        R"("isLiked":false,"isrc":"USRC17607839","recognizedAt":"2025-03-14T09:26:53Z","releaseYear":2019,)"
        R"("title":"Say \"Hi\", /now\\\n\t"})");
}

TEST_F(ExportFormatTest, WithoutEnrichmentChannelsTheEnrichmentsAreAnEmptyObject) {
    auto listen = sampleListen();
    listen.track.genre.reset();
    // A sentiment with nothing but its track set is enough to make isLiked true.
    listen.sentiment = TrackSentiment{.trackID = listen.track.id};
    const auto line = FilesChannel::jsonLine(listen, {});
    EXPECT_NE(line.find(R"("enrichments":{},"genres":[],)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("isLiked":true,)"), std::string::npos) << line;
    EXPECT_EQ(line.find("null"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(ExportFormatTest, ACSVFileHasTheHeaderAndOneQuotedRowPerListen) {
    const auto text = FilesChannel::csvFileText({sampleListen()}, deezerAndLastFM);
    // Missing values keep their commas so that the row matches its header: 15 plain columns and 5
    // for each of the two channels make 25.
    EXPECT_EQ(
        text,
        "id,shazamID,recognizedAt,title,artist,artworkURL,isrc,genres,explicitContent,durationSeconds,"
        "appleMusicID,appleMusicURL,releaseYear,albumTitle,isLiked,deezerURL,deezerID,deezerReleaseYear,"
        "deezerAlbumTitle,deezerArtworkURL,lastfmURL,lastfmID,lastfmReleaseYear,lastfmAlbumTitle,"
        "lastfmArtworkURL\n"
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F,,2025-03-14T09:26:53Z,\"Say \"\"Hi\"\", /now\\\n\t\","
        "Ümlaut Band,https://img.example/a/b.jpg,USRC17607839,Pop,,215,,,2019,From LFM,false,,,,,,"
        "https://last.fm/x,,,From LFM,\n");
    EXPECT_EQ(FilesChannel::csvFileText({}, {}),
              "id,shazamID,recognizedAt,title,artist,artworkURL,isrc,genres,explicitContent,durationSeconds,"
              "appleMusicID,appleMusicURL,releaseYear,albumTitle,isLiked\n");
}

TEST_F(ExportFormatTest, AMonthWithoutListensHasAnEmptyJSONLinesFile) {
    EXPECT_EQ(FilesChannel::jsonlFileText({}, deezerAndLastFM), "");
    // The line feed ends each line, including the last, so a later append starts on a line of its
    // own.
    const auto two = FilesChannel::jsonlFileText({sampleListen(), sampleListen()}, {});
    EXPECT_EQ(two, FilesChannel::jsonLine(sampleListen(), {}) + "\n" +
                       FilesChannel::jsonLine(sampleListen(), {}) + "\n");
}

TEST_F(ExportFormatTest, TextThatIsNotUTF8CannotBeEncoded) {
    auto listen = sampleListen();
    // The byte 0xC3 opens a two-byte UTF-8 character whose second byte is missing here.
    listen.track.title = "broken \xC3";
    // The unary plus turns both lambdas into the same function pointer type, without which the
    // braced list has no common element type.
    for (const auto& encode :
         {+[](const TrackWithContext& broken) { FilesChannel::jsonLine(broken, {}); },
          +[](const TrackWithContext& broken) { FilesChannel::csvFileText({broken}, {}); }}) {
        try {
            encode(listen);
            ADD_FAILURE() << "encoded";
        } catch (const FilesChannelError& error) {
            EXPECT_EQ(error.errorCase(), FilesChannelError::Case::encodingFailed);
            EXPECT_STREQ(error.what(), "Failed to encode track for file export");
        }
    }
}

TEST(FilesChannelSignature, SortsTheRawValuesAndJoinsThemWithCommas) {
    // Sorting makes the signature independent of the order in which the types arrive, so a mere
    // reordering does not look like a change of columns.
    EXPECT_EQ(FilesChannel::enrichmentSignature({ChannelType::lastfm, ChannelType::deezer}), "deezer,lastfm");
    EXPECT_EQ(FilesChannel::enrichmentSignature({}), "");
    EXPECT_EQ(FilesChannel::enrichmentSignature({ChannelType::spotify}), "spotify");
}

} // namespace
} // namespace orvell
