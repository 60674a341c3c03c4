/*
 * Exercises the Files channel end to end with a temporary export folder, settings in memory and a
 * test history database, and judges it by the files and log lines it leaves. The fixture puts
 * these in force as dependencies, and a channel built afterwards picks them up. A test adds
 * listens, moves the current time if needed, and then publishes or rewrites. Without a stored
 * enrichment signature a write rewrites every month, so tests of appending store one first. A full
 * export into a second, empty folder often serves as the expected result.
 */
#include "core/channels/files/FilesChannel.h"

#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/files/FilesChannelError.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/clients/OpenURLClient.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/TrackSentiment.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/log/CapturingSystemLog.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unicode/timezone.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FolderContents = std::map<std::string, std::string>;

// Takes UTC, while the fixture runs in Berlin time: one hour ahead in winter, two from 30 March
// 2025 on. So utc(2025, 3, 31, 21, 50) is 23:50 there, and 22:05 is already 1 April.
platform::Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute);
}

// Binary mode keeps the bytes as they are. A missing file also reads as empty text, so use
// exists() where that difference matters.
std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Keyed by name, so two folders compare equal whatever order the directory is listed in, and a
// stray extra file makes them differ.
FolderContents folderContents(const std::filesystem::path& folder) {
    FolderContents files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = contents(entry.path());
    return files;
}

// Counts physical lines: a final line feed adds no empty line, and a line feed inside a quoted CSV
// field splits its row in two.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The 15 columns written when no enrichment channel is active, without the line feed, to match an
// element of lines().
const std::string plainHeader =
    "id,shazamID,recognizedAt,title,artist,artworkURL,isrc,genres,explicitContent,"
    "durationSeconds,appleMusicID,appleMusicURL,releaseYear,albumTitle,isLiked";

// Puts the current time zone back when the test ends.
class ZoneGuard {
public:
    // The old zone is copied in the initialiser, before the body replaces it. adoptDefault() takes
    // ownership of the new zone, so it is not deleted here.
    explicit ZoneGuard(const char16_t* zone) : previous_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone)));
    }
    // setDefault() copies the zone, unlike adoptDefault(), so previous_ still owns and frees its
    // own object.
    ~ZoneGuard() { icu::TimeZone::setDefault(*previous_); }

private:
    std::unique_ptr<icu::TimeZone> previous_;
};

// An export folder with granted access, the history database and a Files instance writing both
// formats, in Berlin time.
class FilesChannelTest : public ::testing::Test {
protected:
    // Stores the bookmark before an ExportsFolderAccess is built over the settings. A test that
    // changes the bookmark later has to call restoreBookmark() for the access object to follow.
    static std::shared_ptr<platform::UserDefaults> settingsFor(const std::filesystem::path& folder) {
        auto defaults = platform::UserDefaults::inMemory();
        defaults->set(ExportsFolderAccess::settingKey, ExportsFolderAccess::bookmark(folder));
        return defaults;
    }

    // Builds a new instance on each call from the dependencies in force at that moment. The
    // default configuration only needs to switch CSV on, as JSON Lines is on unless it is set to
    // "false".
    FilesChannel channel(ChannelInstance::Configuration config = {{"exportCSV", "true"}}) const {
        return FilesChannel(ChannelInstanceID{"files"}, "Files", std::move(config));
    }

    // The listen gets the id made from number and its track the one from 100 + number, so each
    // number may be used once per database content. No outbox entry is made, and a rewrite treats
    // such a listen as published.
    TrackWithContext addListen(std::uint8_t number, platform::Date recognizedAt, std::string title = "Song") {
        Track track{.id = testing::uuid(static_cast<std::uint8_t>(100 + number)),
                    .title = std::move(title),
                    .artist = "Artist",
                    .firstHeardAt = recognizedAt};
        database.insert(track);
        return addListenOf(number, track, recognizedAt);
    }

    // Adds another listen of a track that is already stored, for instance to have the same song in
    // two months.
    TrackWithContext addListenOf(std::uint8_t number, const Track& track, platform::Date recognizedAt) {
        ListenEvent listen{.id = testing::uuid(number), .trackID = track.id, .recognizedAt = recognizedAt};
        database.insert(listen);
        // Carries no sentiment and no enrichments, even where the database has them for this
        // track; a rewrite reads those from the database.
        return TrackWithContext{.track = track, .listen = listen};
    }

    // An outbox entry of the listen for the Files instance, as the recognition leaves it (pending)
    // or the worker while it publishes (inFlight).
    void queue(const TrackWithContext& listen, OutboxStatus status) {
        database.insert(ChannelOutbox{.id = platform::UUID::random(),
                                      .listenID = listen.listen.id,
                                      .channelID = ChannelInstanceID{"files"},
                                      .status = status});
    }

    // Matches by listen alone, which is enough because the tests queue a listen for one channel
    // instance only.
    void setStatus(const TrackWithContext& listen, OutboxStatus status) {
        database.queue().write([&](platform::Database& db) {
            db.execute("UPDATE channel_outbox SET status = ? WHERE listen_id = ?",
                       platform::makeStatementArguments(status, listen.listen.id));
        });
    }

    // Changes the database only. The files follow when the channel's like() is called afterwards,
    // since that rewrites the month from the database.
    void like(const TrackWithContext& listen) {
        database.insert(TrackSentiment{.trackID = listen.track.id, .setAt = now});
    }

    // The active enrichment types are read from the database, so this row alone changes the
    // signature and the columns that the next write compares.
    void enableChannel(ChannelType type) {
        database.insert(ChannelInstance{.instanceID = ChannelInstanceID{std::string(rawValue(type))},
                                        .channelType = type,
                                        .displayName = std::string(rawValue(type)),
                                        .isEnabled = true,
                                        .createdAt = now});
    }

    // Removes the listen but not its track, as another listen may share the track.
    void forget(const TrackWithContext& listen) {
        database.queue().write([&](platform::Database& db) {
            db.execute("DELETE FROM listens WHERE id = ?", {platform::toDatabaseValue(listen.listen.id)});
        });
    }

    // What a full export of the database into an empty folder gives.
    FolderContents freshExport(ChannelInstance::Configuration config = {{"exportCSV", "true"}}) {
        // Folder, access and scope are declared in this order so that the scope ends before the
        // objects its client refers to.
        platform::TemporaryDirectory otherFolder("files-fresh");
        auto otherSettings = settingsFor(otherFolder.path());
        ExportsFolderAccess otherAccess(otherSettings);
        // Only the folder client is replaced; the listens, the enrichment types and the date stay
        // those of the fixture, so any difference in the result comes from how the files were
        // brought about.
        platform::DependencyScope scope([&](platform::DependencyValues& values) {
            values.set<ExportFolderClientKey>(ExportFolderClient::over(otherAccess));
        });
        // The channel has to be built inside the scope, because it takes its folder client on
        // construction.
        channel(std::move(config)).regenerateAllMonthFiles();
        return folderContents(otherFolder.path());
    }

    std::string file(const std::string& name) const { return contents(folder.path() / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder.path() / name); }

    // Keeps the order of logging, so a test can check the whole sequence and thereby also that
    // nothing else was logged. Levels are dropped; a test that needs them reads the entries
    // itself.
    std::vector<std::string> logged() const {
        std::vector<std::string> messages;
        for (const auto& entry : systemLog.entries()) {
            if (entry.category == FilesChannel::logCategory) messages.push_back(entry.message);
        }
        return messages;
    }

    // The order of these members matters: settings needs the folder, access needs the settings,
    // and the last scope needs access and database. Destruction runs backwards, so the scopes end
    // before what they refer to.
    ZoneGuard zone{u"Europe/Berlin"};
    platform::ScopedCapturingSystemLog systemLog;
    platform::TemporaryDirectory folder{"files-export"};
    std::shared_ptr<platform::UserDefaults> settings = settingsFor(folder.path());
    // Makes the same settings hold both the folder bookmark and the enrichment signature.
    platform::DependencyScope standardSettings{
        [this](platform::DependencyValues& values) { values.set<platform::UserDefaultsKey>(settings); }};
    ExportsFolderAccess access{settings};
    testing::RecordsTestDatabase database;
    platform::Date now = utc(2025, 3, 20, 12);
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<ExportFolderClientKey>(ExportFolderClient::over(access));
        values.set<ExportListensClientKey>(ExportListensClient::live(database.queue()));
        values.set<ActiveEnrichmentChannelTypesClientKey>(ActiveEnrichmentChannelTypesClient::live(
            database.queue(), standardChannelTypes().typesWith(ChannelCapability::enrichment)));
        // Reads now on each call instead of copying it, so a test can move the time under a
        // channel that exists already.
        values.set<platform::DateGeneratorKey>(platform::DateGenerator([this] { return now; }));
    }};
};

TEST_F(FilesChannelTest, TheFirstExportWritesEveryMonthFromTheDatabaseAndStoresTheSignature) {
    addListen(1, utc(2025, 2, 10, 8));
    const auto march = addListen(2, utc(2025, 3, 19, 8));

    // No signature is stored yet, so this write becomes a full rewrite. It brings in February as
    // well and writes the March listen once, with no append after it.
    channel().write(march, {});

    EXPECT_EQ(folderContents(folder.path()), freshExport());
    EXPECT_THAT(lines(file("tracks-2025-03.jsonl")), ElementsAre(FilesChannel::jsonLine(march, {})));
    // The header and the one listen of February.
    EXPECT_THAT(lines(file("tracks-2025-02.csv")).size(), 2);
    EXPECT_EQ(settings->stringValue(FilesChannel::signatureKey), "");
    EXPECT_THAT(logged(),
                ::testing::Contains("First export with signature tracking, regenerating all months"));
}

// A publisher that stops waits for no more than the month being written.
TEST_F(FilesChannelTest, AWriteThatRewritesEveryMonthEndsBetweenMonthsOnceStopped) {
    addListen(1, utc(2025, 2, 10, 8));
    const auto march = addListen(2, utc(2025, 3, 19, 8));
    std::stop_source stop;
    // The stop is requested before the write begins, so the rewrite ends before its first month.
    // The folder stays empty and the signature unset, which leaves the next write to start the
    // full rewrite again.
    stop.request_stop();

    EXPECT_THROW(channel().write(march, stop.get_token()), platform::CancellationError);

    EXPECT_TRUE(folderContents(folder.path()).empty());
    EXPECT_EQ(settings->stringValue(FilesChannel::signatureKey), std::nullopt);
}

TEST_F(FilesChannelTest, AppendsToTheMonthOfPublishingAcrossAMonthBoundary) {
    // This is the signature of a database without enrichment channels. As it matches, write()
    // appends instead of rewriting every month.
    settings->set(FilesChannel::signatureKey, std::string());
    const auto files = channel();
    // 23:50 and 23:58 on 31 March in Berlin; the second is published after midnight.
    const auto first = addListen(1, utc(2025, 3, 31, 21, 50));
    // The month of an append comes from the current time, not from the listen. This is 23:55 on 31
    // March in Berlin, so the first listen goes into the March files.
    now = utc(2025, 3, 31, 21, 55);
    files.write(first, {});
    const auto second = addListen(2, utc(2025, 3, 31, 21, 58));
    // Now it is 00:05 on 1 April in Berlin, so a listen recognised at 23:58 in March is appended
    // to the April files.
    now = utc(2025, 3, 31, 22, 5);
    files.write(second, {});

    EXPECT_THAT(lines(file("tracks-2025-03.csv")),
                ElementsAre(plainHeader, ::testing::StartsWith(first.listen.id.toString())));
    EXPECT_THAT(lines(file("tracks-2025-04.csv")),
                ElementsAre(plainHeader, ::testing::StartsWith(second.listen.id.toString())));
    EXPECT_EQ(file("tracks-2025-03.jsonl"), FilesChannel::jsonLine(first, {}) + "\n");
    EXPECT_EQ(file("tracks-2025-04.jsonl"), FilesChannel::jsonLine(second, {}) + "\n");
    EXPECT_THAT(logged(),
                ::testing::Contains("[" + second.listen.id.toString() + "] Added to tracks-2025-04.csv"));

    // Rewriting both months puts the late listen into its recognition month.
    files.regenerateMonthFiles("2025-03");
    files.regenerateMonthFiles("2025-04");
    // A rewrite selects by the time of recognition instead, so both listens belong to March and
    // April is left with none.
    EXPECT_EQ(file("tracks-2025-03.jsonl"),
              FilesChannel::jsonLine(first, {}) + "\n" + FilesChannel::jsonLine(second, {}) + "\n");
    EXPECT_EQ(file("tracks-2025-04.jsonl"), "");
    EXPECT_EQ(file("tracks-2025-04.csv"), plainHeader + "\n");
}

TEST_F(FilesChannelTest, AppendedTextContinuesALastLineWithoutLineFeed) {
    settings->set(FilesChannel::signatureKey, std::string());
    // The existing text has no final line feed. The append adds none before its own line, so the
    // two end up joined on one physical line.
    std::ofstream(folder.path() / "tracks-2025-03.jsonl") << "{\"partial\":true}";
    const auto listen = addListen(1, utc(2025, 3, 19, 8));
    // An empty configuration leaves CSV off and JSON Lines on, hence no CSV file below.
    channel({}).write(listen, {});
    EXPECT_EQ(file("tracks-2025-03.jsonl"), "{\"partial\":true}" + FilesChannel::jsonLine(listen, {}) + "\n");
    EXPECT_FALSE(exists("tracks-2025-03.csv"));
}

struct FormatCase {
    ChannelInstance::Configuration config;
    bool writesJSONL;
    bool writesCSV;
};

TEST_F(FilesChannelTest, WritesOnlyTheFormatsThatAreOn) {
    settings->set(FilesChannel::signatureKey, std::string());
    // The values are compared exactly. "TRUE" and "1" do not switch CSV on, because only "true"
    // does; "FALSE" does not switch JSON Lines off, because only "false" does. With both formats
    // off the write succeeds without creating a file.
    const std::vector<FormatCase> cases{
        {{}, true, false},
        {{{"exportCSV", "true"}}, true, true},
        {{{"exportCSV", "TRUE"}}, true, false},
        {{{"exportCSV", "1"}}, true, false},
        {{{"exportJSONL", "false"}, {"exportCSV", "true"}}, false, true},
        {{{"exportJSONL", "FALSE"}}, true, false},
        {{{"exportJSONL", "false"}, {"exportCSV", "false"}}, false, false},
    };
    std::uint8_t number = 1;
    for (const auto& testCase : cases) {
        // Starts each case with an empty folder, so that the files found belong to this
        // configuration alone.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directory(folder.path());
        channel(testCase.config).write(addListen(number++, utc(2025, 3, 19, 8)), {});
        EXPECT_EQ(exists("tracks-2025-03.jsonl"), testCase.writesJSONL) << number;
        EXPECT_EQ(exists("tracks-2025-03.csv"), testCase.writesCSV) << number;
    }
}

TEST_F(FilesChannelTest, RewritingAfterLikeUnlikeAndForgetEqualsAFreshExport) {
    settings->set(FilesChannel::signatureKey, std::string());
    const auto files = channel();
    std::vector<TrackWithContext> listens;
    for (std::uint8_t number = 1; number <= 4; ++number) {
        // The title holds a comma, quotes and a line feed, so each CSV row is quoted and spans two
        // physical lines. That is why the count of listens further down uses the JSON Lines file.
        listens.push_back(
            addListen(number, utc(2025, 3, number, 10), "Song, \"" + std::to_string(number) + "\"\n"));
        files.write(listens.back(), {});
    }

    // The database has to change first, because the rewrite takes the like from there and not from
    // the listen passed in.
    like(listens[1]);
    files.like(listens[1], {});
    EXPECT_EQ(folderContents(folder.path()), freshExport());
    EXPECT_NE(file("tracks-2025-03.jsonl").find("\"isLiked\":true"), std::string::npos);

    // Clears the whole table, which holds just the one like set above.
    database.queue().write([&](platform::Database& db) { db.execute("DELETE FROM track_sentiments"); });
    files.unlike(listens[1], {});
    EXPECT_EQ(folderContents(folder.path()), freshExport());

    // Three of the four listens remain after this.
    forget(listens[2]);
    files.deleteListen(listens[2], {});
    EXPECT_EQ(folderContents(folder.path()), freshExport());
    EXPECT_EQ(lines(file("tracks-2025-03.jsonl")).size(), 3);
    EXPECT_THAT(logged(), ::testing::Contains("[" + listens[2].listen.id.toString() +
                                              "] Regenerating 2025-03 after track deletion"));
}

TEST_F(FilesChannelTest, ForgettingLeavesTheListenOutEvenWhileTheDatabaseStillHasIt) {
    settings->set(FilesChannel::signatureKey, std::string());
    // The listen is not removed from the database, so only the exclusion by its id can keep it out
    // of the rewritten files.
    const auto only = addListen(1, utc(2025, 3, 5, 10));
    channel().deleteListen(only, {});
    // The month keeps its files: an empty JSON Lines file and a CSV file with its header alone.
    EXPECT_EQ(file("tracks-2025-03.jsonl"), "");
    EXPECT_EQ(file("tracks-2025-03.csv"), plainHeader + "\n");
}

TEST_F(FilesChannelTest, ALikeRewritesOnlyTheMonthOfTheLikedListen) {
    settings->set(FilesChannel::signatureKey, std::string());
    const auto february = addListen(1, utc(2025, 2, 10, 8));
    // Both listens share one track, and a like belongs to the track. The February listen therefore
    // counts as liked in the database too.
    const auto march = addListenOf(2, february.track, utc(2025, 3, 10, 8));
    channel().regenerateAllMonthFiles();
    const auto februaryBefore = file("tracks-2025-02.jsonl");

    like(march);
    channel().like(march, {});

    // February keeps its old text even so, because a like rewrites only the month of the listen it
    // was given for.
    EXPECT_EQ(file("tracks-2025-02.jsonl"), februaryBefore);
    EXPECT_NE(file("tracks-2025-03.jsonl").find("\"isLiked\":true"), std::string::npos);
}

TEST_F(FilesChannelTest, ANewEnrichmentChannelRewritesEveryMonthWithItsColumns) {
    const auto february = addListen(1, utc(2025, 2, 10, 8));
    // Stores the signature for no enrichment channels, against which the later write notices the
    // new one.
    channel().regenerateAllMonthFiles();
    ASSERT_EQ(settings->stringValue(FilesChannel::signatureKey), "");

    enableChannel(ChannelType::lastfm);
    database.insert(ServiceEnrichment{.trackID = february.track.id,
                                      .channelID = ChannelType::lastfm,
                                      .status = ServiceEnrichmentStatus::completed,
                                      .url = "https://www.last.fm/music/x",
                                      .createdAt = now,
                                      .updatedAt = now});
    const auto march = addListen(2, utc(2025, 3, 19, 8));
    // The signature is now "lastfm", so this write rewrites February and March with five more
    // columns instead of appending.
    channel().write(march, {});

    EXPECT_EQ(folderContents(folder.path()), freshExport());
    EXPECT_EQ(lines(file("tracks-2025-02.csv")).front(),
              plainHeader + ",lastfmURL,lastfmID,lastfmReleaseYear,lastfmAlbumTitle,lastfmArtworkURL");
    EXPECT_NE(file("tracks-2025-02.jsonl")
                  .find(R"("enrichments":{"lastfm":{"url":"https://www.last.fm/music/x"}})"),
              std::string::npos);
    // Written once, by the rewrite, not appended again.
    EXPECT_EQ(lines(file("tracks-2025-03.jsonl")).size(), 1);
    EXPECT_EQ(settings->stringValue(FilesChannel::signatureKey), "lastfm");
    EXPECT_THAT(logged(), ::testing::Contains("Enrichment channels changed, regenerating all months"));
}

TEST_F(FilesChannelTest, ACSVHeaderWithAnotherNumberOfFieldsRewritesEveryMonth) {
    settings->set(FilesChannel::signatureKey, std::string());
    const auto listen = addListen(1, utc(2025, 3, 19, 8));
    // The first text has 2 fields where 15 are expected. The second is an empty file, which must
    // end up like a fresh export too.
    for (const std::string stale : {"id,title\nold,row\n", ""}) {
        std::ofstream(folder.path() / "tracks-2025-03.csv") << stale;
        channel().write(listen, {});
        EXPECT_EQ(folderContents(folder.path()), freshExport()) << stale;
    }
    EXPECT_THAT(logged(), ::testing::Contains("CSV headers mismatch, regenerating all months"));

    // The same number of fields under other names is left as it is.
    const auto renamed = "a" + std::string(14, ',') + "\n";
    std::ofstream(folder.path() / "tracks-2025-03.csv") << renamed;
    channel().write(listen, {});
    EXPECT_THAT(lines(file("tracks-2025-03.csv")),
                ElementsAre(lines(renamed).front(), ::testing::StartsWith(listen.listen.id.toString())));
}

TEST_F(FilesChannelTest, AHeaderCutInsideACharacterAtTheProbeLimitCountsAsNoMismatch) {
    settings->set(FilesChannel::signatureKey, std::string());
    // 4095 bytes and then the first byte of "é": the probe ends inside the character.
    const auto cut = std::string(4095, 'x') + "é\n";
    std::ofstream(folder.path() / "tracks-2025-03.csv") << cut;
    const auto listen = addListen(1, utc(2025, 3, 19, 8));
    channel().write(listen, {});
    EXPECT_THAT(lines(file("tracks-2025-03.csv")),
                ElementsAre(lines(cut).front(), ::testing::StartsWith(listen.listen.id.toString())));
}

TEST_F(FilesChannelTest, WithoutAFolderNothingIsWrittenAndTheUserIsAskedForOne) {
    const auto listen = addListen(1, utc(2025, 3, 19, 8));
    // Blanking the setting is not enough, as the access object already holds the folder;
    // restoreBookmark() makes it take up the new value.
    settings->set(ExportsFolderAccess::settingKey, std::string());
    access.restoreBookmark();
    try {
        channel().write(listen, {});
        FAIL() << "wrote without a folder";
    } catch (const FilesChannelError& error) {
        EXPECT_EQ(error.errorCase(), FilesChannelError::Case::noFolderAccess);
        EXPECT_TRUE(error.isNoFolderAccess());
        EXPECT_STREQ(error.what(), "No export folder selected");
    }
    // The rewrite goes through the same folder check as the write and differs only in the log
    // text, "regeneration" instead of "export".
    EXPECT_THROW(channel().regenerateMonthFiles("2025-03"), FilesChannelError);
    EXPECT_THAT(folderContents(folder.path()), IsEmpty());
    // A refused write must not store the signature, or the full rewrite still due would be skipped
    // once a folder is chosen.
    EXPECT_FALSE(settings->contains(FilesChannel::signatureKey));
    EXPECT_THAT(logged(), ElementsAre("No folder access granted, skipping export",
                                      "No folder access granted, skipping regeneration"));
    EXPECT_FALSE(FilesChannel::isTypeConfigured());
}

TEST_F(FilesChannelTest, AFolderThatWentAwayCountsAsNoFolder) {
    settings->set(FilesChannel::signatureKey, std::string());
    const auto listen = addListen(1, utc(2025, 3, 19, 8));
    // The access stays granted here while the directory disappears, a different route to the same
    // error case as a blank bookmark.
    std::filesystem::remove_all(folder.path());
    try {
        channel().write(listen, {});
        FAIL() << "wrote into a missing folder";
    } catch (const FilesChannelError& error) {
        EXPECT_EQ(error.errorCase(), FilesChannelError::Case::noFolderAccess);
    }
    // The channel must not create the missing folder itself.
    EXPECT_FALSE(std::filesystem::exists(folder.path()));
    std::filesystem::create_directory(folder.path());
}

// A file size limit makes every write past it fail, for root too: the nearest thing to a full or
// unwritable disk that a test can arrange.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process. Ignoring it makes a write beyond the limit fail with an
    // error instead, so the handler is set before the limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the limit is lifted while the signal is still ignored, and only
    // then does the old handler return.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(FilesChannelTest, AFailingWriteLeavesTheExistingFilesAsTheyWere) {
    settings->set(FilesChannel::signatureKey, std::string());
    for (std::uint8_t number = 1; number <= 3; ++number)
        channel().write(addListen(number, utc(2025, 3, number, 10)), {});
    const auto before = folderContents(folder.path());
    // The title alone has 2000 bytes, so neither an append nor a rewrite that includes this listen
    // can fit into the 1500 bytes allowed below.
    const auto longTitle = addListen(4, utc(2025, 3, 4, 10), std::string(2000, 'x'));

    {
        // The limit applies to the size of every file this process writes, so it is confined to
        // this block and lifted before the folder is compared.
        const FileSizeLimit limit(1500);
        // Part of the line may still fit below the limit, so the append has to take back what it
        // wrote before it throws.
        EXPECT_THROW(channel().write(longTitle, {}), std::filesystem::filesystem_error);
        EXPECT_THROW(channel().regenerateMonthFiles("2025-03"), std::filesystem::filesystem_error);
    }
    // No cut-off line, no stray temporary file.
    EXPECT_EQ(folderContents(folder.path()), before);
}

TEST_F(FilesChannelTest, ARewriteLeavesOutListensStillWaitingToBePublishedSoEachIsWrittenOnce) {
    // The rewrites that run while later listens wait in their publish delay: the first publish
    // (no signature stored yet) and a channel added or removed in the Channels window.
    for (const bool firstPublish : {true, false}) {
        SCOPED_TRACE(firstPublish ? "first publish" : "channel added");
        // Both rounds use the listen numbers 1 and 2, so the rows of the first round have to go
        // before the second adds its own.
        database.queue().write([](platform::Database& db) {
            db.execute("DELETE FROM listens");
            db.execute("DELETE FROM tracks");
        });
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directory(folder.path());
        if (firstPublish) {
            // With no signature the write below turns into a full rewrite; in the other round one
            // is stored and the rewrite is called directly.
            settings->remove(FilesChannel::signatureKey);
        } else {
            settings->set(FilesChannel::signatureKey, std::string());
        }
        const auto published = addListen(1, utc(2025, 3, 19, 8));
        const auto waiting = addListen(2, utc(2025, 3, 19, 9));
        // In the first round the listen is itself being published, so its entry is inFlight. The
        // rewrite has to include it, since no append follows for it.
        queue(published, firstPublish ? OutboxStatus::inFlight : OutboxStatus::completed);
        // A pending entry means that the listen will be appended later, so the rewrite leaves it
        // out.
        queue(waiting, OutboxStatus::pending);

        if (firstPublish) {
            channel().write(published, {});
        } else {
            channel().regenerateAllMonthFiles();
        }
        EXPECT_THAT(lines(file("tracks-2025-03.jsonl")), ElementsAre(FilesChannel::jsonLine(published, {})));

        // The worker takes the entry once its delay is over and publishes it.
        setStatus(waiting, OutboxStatus::inFlight);
        channel().write(waiting, {});
        EXPECT_THAT(lines(file("tracks-2025-03.jsonl")),
                    ElementsAre(FilesChannel::jsonLine(published, {}), FilesChannel::jsonLine(waiting, {})));
        EXPECT_THAT(lines(file("tracks-2025-03.csv")),
                    ElementsAre(plainHeader, ::testing::StartsWith(published.listen.id.toString()),
                                ::testing::StartsWith(waiting.listen.id.toString())));

        // Once published, the next rewrite keeps it.
        setStatus(waiting, OutboxStatus::completed);
        channel().regenerateMonthFiles("2025-03");
        EXPECT_EQ(lines(file("tracks-2025-03.jsonl")).size(), 2u);
    }
}

TEST_F(FilesChannelTest, AListenAlreadyInTheMonthsFileIsNotAddedAgain) {
    settings->set(FilesChannel::signatureKey, std::string());
    const auto listen = addListen(1, utc(2025, 3, 19, 8));

    // The JSON line goes in, then the CSV row is refused; the retry adds only the row.
    const auto planted = folder.path() / "tracks-2025-03.csv";
    // A FIFO under the CSV file's name is refused as no regular file. The JSON line is written
    // before the CSV row, so the first attempt leaves the listen in one format only.
    ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    EXPECT_THROW(channel().write(listen, {}), FilesChannelError);
    std::filesystem::remove(planted);
    // The retry looks for the listen in each file separately: it finds the JSON line and skips it,
    // and adds the header and the row to the new CSV file.
    channel().write(listen, {});
    EXPECT_THAT(lines(file("tracks-2025-03.jsonl")), ElementsAre(FilesChannel::jsonLine(listen, {})));
    EXPECT_THAT(lines(file("tracks-2025-03.csv")),
                ElementsAre(plainHeader, ::testing::StartsWith(listen.listen.id.toString())));
    EXPECT_THAT(logged(),
                ::testing::Contains("[" + listen.listen.id.toString() + "] Already in tracks-2025-03.jsonl"));

    // A rewrite that ran while the listen was being published has written it already.
    const auto next = addListen(2, utc(2025, 3, 19, 9));
    // A rewrite includes listens that are inFlight, so the write that follows finds this one in
    // both files and adds nothing.
    queue(next, OutboxStatus::inFlight);
    channel().regenerateAllMonthFiles();
    channel().write(next, {});
    EXPECT_EQ(folderContents(folder.path()), freshExport());
}

// What an attacker who can write into the export folder plants under a month file's name.
enum class Planted { linkToFile, danglingLink, fifo, folder };

TEST_F(FilesChannelTest, AMonthFileThatIsALinkOrNoRegularFileIsRefusedAndNothingIsWrittenThroughIt) {
    settings->set(FilesChannel::signatureKey, std::string());
    platform::TemporaryDirectory elsewhere("files-elsewhere");
    // Lies in a second temporary directory, so that text written through a link would show up
    // there.
    const auto target = elsewhere.path() / ".bashrc";
    const std::string startUp = "export PATH=$HOME/bin:$PATH\n";
    const auto listen = addListen(1, utc(2025, 3, 19, 8), "$(touch pwned)");
    for (const auto& name : {"tracks-2025-03.jsonl", "tracks-2025-03.csv"}) {
        for (const auto planted :
             {Planted::linkToFile, Planted::danglingLink, Planted::fifo, Planted::folder}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(planted)));
            std::filesystem::remove_all(folder.path());
            std::filesystem::create_directory(folder.path());
            // Removes what an earlier round left, so that the dangling link really has no target.
            std::filesystem::remove(target);
            const auto path = folder.path() / name;
            switch (planted) {
            case Planted::linkToFile:
                std::ofstream(target) << startUp;
                std::filesystem::create_symlink(target, path);
                break;
            case Planted::danglingLink:
                std::filesystem::create_symlink(target, path);
                break;
            case Planted::fifo:
                // Opening a FIFO for writing in the ordinary blocking way waits for a reader, and
                // there is none here. The kind of file therefore has to be found out without such
                // an open.
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Planted::folder:
                std::filesystem::create_directory(path);
                break;
            }

            // Covers both ways of writing a month file, the append and the rewrite, on the same
            // planted entry.
            for (const auto& operation :
                 std::vector<std::function<void()>>{[&] { channel().write(listen, {}); },
                                                    [&] { channel().regenerateMonthFiles("2025-03"); }}) {
                try {
                    operation();
                    ADD_FAILURE() << "wrote to a planted " << name;
                } catch (const FilesChannelError& error) {
                    // Equality compares the case and the file name. When the CSV name is planted,
                    // the error has to name that file, although the JSON Lines file comes first.
                    EXPECT_EQ(error, FilesChannelError::notARegularFile(name));
                    EXPECT_EQ(std::string(error.what()),
                              std::string(name) +
                                  " in the export folder is a link or not a regular file, so nothing was "
                                  "written to it. Remove it or choose another folder.");
                }
            }
            if (planted == Planted::linkToFile) {
                EXPECT_EQ(contents(target), startUp);
            }
            if (planted == Planted::danglingLink) {
                EXPECT_FALSE(std::filesystem::exists(target));
            }
            // symlink_status() does not follow links, so a link is reported as a link. A regular
            // file here would mean that the planted entry had been replaced.
            const auto status = std::filesystem::symlink_status(path).type();
            EXPECT_NE(status, std::filesystem::file_type::regular);
        }
    }
}

TEST_F(FilesChannelTest, ARefusedMonthFileStopsTheEntryAndAsksTheUserToSeeToTheFolder) {
    const auto error = FilesChannelError::notARegularFile("tracks-2025-03.jsonl");
    // The notice shares its title with the missing folder case, but its body is the error text
    // itself, so the user learns the file's name.
    const auto failure = error.publishFailure();
    EXPECT_EQ(failure.kind, PublishFailureKind::needsUser);
    ASSERT_TRUE(failure.notice);
    EXPECT_EQ(failure.notice->title, "File Export Failed");
    EXPECT_EQ(failure.notice->body, error.what());
}

TEST_F(FilesChannelTest, NoListensMeansNothingToRewrite) {
    // With no month to write the rewrite ends early and does not store a signature, so the first
    // listen published later still counts as a first export.
    channel().regenerateAllMonthFiles();
    EXPECT_THAT(folderContents(folder.path()), IsEmpty());
    EXPECT_FALSE(settings->contains(FilesChannel::signatureKey));
    EXPECT_THAT(logged(), ElementsAre("No listens found, nothing to regenerate"));
}

TEST_F(FilesChannelTest, AMonthTextThatNamesNoMonthIsRefused) {
    for (const std::string text : {"March 2025", ""}) {
        try {
            channel().regenerateMonthFiles(text);
            FAIL() << text;
        } catch (const FilesChannelError& error) {
            EXPECT_EQ(error.errorCase(), FilesChannelError::Case::invalidMonthString);
        }
    }
    // The rejected text is logged as it was given, so empty text leaves nothing after the colon.
    EXPECT_THAT(logged(), ElementsAre("Invalid month string: March 2025", "Invalid month string: "));
    for (const auto& entry : systemLog.entries()) {
        if (entry.category == FilesChannel::logCategory) {
            EXPECT_EQ(entry.level, platform::SystemLogLevel::error);
        }
    }
}

TEST_F(FilesChannelTest, AListenWhoseTrackIsMissingIsLeftOut) {
    const auto kept = addListen(1, utc(2025, 3, 10, 8));
    const auto orphan = addListen(2, utc(2025, 3, 11, 8));
    database.queue().writeWithoutTransaction([&](platform::Database& db) {
        db.execute("PRAGMA foreign_keys = OFF");
        db.execute("DELETE FROM tracks WHERE id = ?", {platform::toDatabaseValue(orphan.track.id)});
        // Turns the checks on again for whatever uses this connection next.
        db.execute("PRAGMA foreign_keys = ON");
    });
    channel().regenerateMonthFiles("2025-03");
    EXPECT_EQ(file("tracks-2025-03.jsonl"), FilesChannel::jsonLine(kept, {}) + "\n");
}

TEST_F(FilesChannelTest, TheStandardChannelsOfferFilesAfterTheListenBrainzFamily) {
    const auto factory = standardChannelFactory();
    std::vector<ChannelType> offered;
    for (const auto& type : factory.availableChannels())
        offered.push_back(type.channelType);
    const auto files = std::find(offered.begin(), offered.end(), ChannelType::files);
    ASSERT_NE(files, offered.end());
    // After the ListenBrainz family and the link channels of the catalogues.
    const auto lbCompatible = std::find(offered.begin(), offered.end(), ChannelType::lbCompatible);
    // Compares positions in the list. If lbCompatible were not offered, find() would return end(),
    // which is not before files, and the check would fail as well.
    EXPECT_LT(lbCompatible, files);
    EXPECT_EQ(*std::prev(files), ChannelType::deezer);

    const auto made = factory.makeChannel(
        ChannelInstance{.instanceID = ChannelInstanceID{"files"}, .channelType = ChannelType::files},
        nullptr);
    // The cast shows that a channel made by the factory can be reached through ExportFilesChannel,
    // the interface that offers the full rewrite.
    ASSERT_NE(dynamic_cast<const ExportFilesChannel*>(made.get()), nullptr);
    // Holds because the fixture's settings contain a bookmark.
    EXPECT_TRUE(made->isConfigured());
    EXPECT_TRUE(made->trackActions().empty());
    EXPECT_EQ(FilesChannel::defaultDisplayName(), "Files");
}

TEST_F(FilesChannelTest, OpensTheFolderInTheFileManager) {
    // The space in the name has to appear as "%20" in the file URL.
    const auto spaced = folder.path() / "My Exports";
    std::filesystem::create_directory(spaced);
    settings->set(ExportsFolderAccess::settingKey, ExportsFolderAccess::bookmark(spaced));
    access.restoreBookmark();
    std::vector<std::string> opened;
    platform::DependencyScope scope([&](platform::DependencyValues& values) {
        // Records each URL instead of opening it. The scope has to be in force during the calls,
        // because the static method has no instance that could hold the client.
        values.set<OpenURLClientKey>(OpenURLClient{.open = [&](const std::string& url) {
            opened.push_back(url);
            return true;
        }});
    });

    FilesChannel::openFolderInFinder();
    settings->set(ExportsFolderAccess::settingKey, std::string());
    access.restoreBookmark();
    // The second call finds no folder: it adds one log line and no URL, which is why both lists
    // below have a single element.
    FilesChannel::openFolderInFinder();

    EXPECT_THAT(opened, ElementsAre("file://" + folder.path().string() + "/My%20Exports"));
    EXPECT_THAT(logged(), ElementsAre("No folder access granted, can't open anything"));
}

} // namespace
} // namespace orvell
