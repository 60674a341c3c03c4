/*
 * Checks the diagnostics chapters row by row against settings, keychain items and a history
 * database that each test fills. Rows are read afresh on every rows() call, so a test can change a
 * value and ask again at once. The database is created by the first call of database(), at the
 * path where the report looks for it; a test that has not called it yet sees the chapters as they
 * are without any history. Registry, Last.fm account and ActivityPub clients are replaced through
 * a DependencyScope, which has to stay alive while the rows are read.
 */
#include "core/services/DiagnosticsChapters.h"

#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/lastfm/LastFMAPIAccountClient.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackDatabase.h"
#include "core/services/ChannelDiagnosticsHelper.h"
#include "core/services/DiagnosticsMasking.h"
#include "core/services/DiagnosticsSetup.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace orvell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The loops over all types run through this list, so a new type has to be added here to be covered
// by them.
constexpr std::array allTypes{
    ChannelType::activitypub,  ChannelType::appleMusic, ChannelType::bluesky, ChannelType::customRocksky,
    ChannelType::deezer,       ChannelType::files,      ChannelType::lastfm,  ChannelType::lbCompatible,
    ChannelType::listenbrainz, ChannelType::maloja,     ChannelType::rocksky, ChannelType::shortcuts,
    ChannelType::spotify};

// Identifiers differ in their last byte alone. 0 is the track, 1 the listen and 2 a publication;
// outbox entries start at 11.
platform::UUID id(std::uint8_t number) {
    platform::UUID::Bytes bytes{};
    bytes.front() = 0xDD;
    bytes.back() = number;
    return platform::UUID(bytes);
}

// Counts from a fixed moment, so times are the same in every run and a larger value is always
// later.
platform::Date minute(int value) {
    return platform::Date(std::chrono::minutes(28'000'000 + value));
}

class DiagnosticsChaptersTest : public ::testing::Test {
protected:
    // Closes the database before its folder is deleted, so that no connection is open on removed
    // files. With the container gone, the next test starts without a history again.
    ~DiagnosticsChaptersTest() override {
        database_.reset();
        std::filesystem::remove_all(*TrackDatabase::appGroupContainer());
    }

    // The history database where the report looks for it.
    platform::DatabaseQueue& database() {
        // Created on demand, because some tests need to see the rows while there is no database.
        if (!database_) {
            database_ = TrackDatabase::open(*TrackDatabase::appGroupContainer() / TrackDatabase::fileName);
            database_->dbQueue().write([](platform::Database& db) {
                // The track goes in before the listen that refers to it, and the outbox entries
                // added later refer to that listen.
                insertRecord(db, Track{.id = id(0), .title = "T", .artist = "A", .firstHeardAt = minute(0)});
                insertRecord(db, ListenEvent{.id = id(1), .trackID = id(0), .recognizedAt = minute(0)});
            });
        }
        return database_->dbQueue();
    }

    // Takes the full instance identifier, so "listenbrainz:0A1B" adds an entry for a further
    // instance of the same type. The minute, not the order of the calls, says which entry is the
    // latest.
    void addEntry(const std::string& channel, OutboxStatus status, int at,
                  std::optional<std::string> message = {}) {
        database().write([&](platform::Database& db) {
            // The counter is raised first, so entries get 11, 12 and so on, clear of the
            // identifiers used for other records.
            insertRecord(db, ChannelOutbox{.id = id(static_cast<std::uint8_t>(++entries_ + 10)),
                                           .listenID = id(1),
                                           .channelID = ChannelInstanceID{channel},
                                           .status = status,
                                           .lastAttemptAt = minute(at),
                                           .errorMessage = std::move(message)});
        });
    }

    ChapterRows rows(ChannelType type) { return channelChapterRows(type, folderAccess); }

    std::shared_ptr<platform::UserDefaults> settings = platform::dependency<platform::UserDefaultsKey>();
    // Built from settings, so it has to be declared after it.
    ExportsFolderAccess folderAccess{settings};
    ApplicationDiagnosticsSources sources{.isLaunchAtLoginEnabled = [] { return false; },
                                          .baselineQueueLength = [] { return std::int64_t{4}; }};

private:
    std::unique_ptr<TrackDatabase> database_;
    int entries_ = 0;
};

TEST(DiagnosticsMaskingTest, HidesShortValuesAndKeepsThreeCharactersAtEachEndOfLongerOnes) {
    // Eight characters are still hidden whole; with nine, three show at each end. Spaces count
    // like other characters. The last case counts what a reader sees as one character: the family
    // emoji, the accented letter and "x" are the first three of ten, and "c" with the two flags
    // the last three, so no emoji is cut apart.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "*****"},
        {"12345678", "*****"},
        {"123456789", "123*****789"},
        {"ab@mastodon.onli", "ab@*****nli"},
        {" spaced name ", " sp*****me "},
        {"👩‍👩‍👧é̃xyzabc🇩🇪🇫🇷", "👩‍👩‍👧é̃x*****c🇩🇪🇫🇷"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(masked(value), expected) << value;
}

// Comparing whole tables also proves that no further row appears, such as one for the workflow.
TEST_F(DiagnosticsChaptersTest, ApplicationChaptersWithNothingStored) {
    EXPECT_EQ(appSettingsRows(sources), (ChapterRows{{"Deduplication window", "300s"},
                                                     {"Launch at login", "false"},
                                                     {"Show History on app launch", "true"}}));
    EXPECT_EQ(notificationWidgetRows(), (ChapterRows{{"Notification click action", "None"},
                                                     {"Notifications enabled", "true"},
                                                     {"Widget click action", "None"}}));
    EXPECT_EQ(appStateRows(sources), (ChapterRows{{"Baseline enrichment queue", "4"}}));
}

TEST_F(DiagnosticsChaptersTest, ApplicationChaptersShowTheSettings) {
    // The fraction is cut off, not rounded: rounding would give "91s".
    settings->set("deduplicationWindow", 90.9);
    settings->set("notificationClickAction", "appleMusic");
    // Not a channel type, so the stored text is shown unchanged.
    settings->set("widgetClickAction", "somewhere");
    EXPECT_EQ(appSettingsRows(sources).at("Deduplication window"), "90s");
    EXPECT_EQ(notificationWidgetRows().at("Notification click action"), "Apple Music");
    EXPECT_EQ(notificationWidgetRows().at("Widget click action"), "somewhere");
    EXPECT_FALSE(notificationWidgetRows().contains("Notification click workflow"));

    settings->set("notificationClickAction", "shortcuts");
    // "Log Song" has eight characters and is hidden whole, the longer name keeps three at each
    // end, and a name of nothing but whitespace gives no row.
    const std::vector<std::pair<std::string, std::optional<std::string>>> workflows{
        {"Log Song", "*****"}, {"Log Song To Diary", "Log*****ary"}, {"   \n", std::nullopt}};
    for (const auto& [workflow, shown] : workflows) {
        settings->set("notificationClickWorkflow", workflow);
        const auto chapter = notificationWidgetRows();
        const auto row = chapter.find("Notification click workflow");
        EXPECT_EQ(row == chapter.end() ? std::nullopt : std::optional(row->second), shown) << workflow;
    }
}

TEST_F(DiagnosticsChaptersTest, OnlyCustomRockskyAndLBCompatibleCountFurtherInstancesAsSwitchedOn) {
    // at() throws for a missing key, so this also checks that every type has the row.
    for (const auto type : allTypes)
        EXPECT_EQ(rows(type).at(" Enabled"), "false") << rawValue(type);

    // Two further instances and one plain type. Only customRocksky takes further instances, so its
    // entry switches it on, while "lastfm:0A1B" leaves lastfm off.
    settings->set("enabledChannels", std::vector<std::string>{"customRocksky:0A1B", "lastfm:0A1B", "maloja"});

    EXPECT_EQ(rows(ChannelType::customRocksky).at(" Enabled"), "true");
    EXPECT_EQ(rows(ChannelType::lastfm).at(" Enabled"), "false");
    EXPECT_EQ(rows(ChannelType::maloja).at(" Enabled"), "true");
}

// Fills the keychain of every type with marked values, renders the whole report and searches the
// text for them. The exact rows checked afterwards show that the values were read and masked, not
// merely missing.
TEST_F(DiagnosticsChaptersTest, NoChapterShowsASecret) {
    for (const auto type : allTypes) {
        const ChannelKeychain keychain(ChannelInstanceID{std::string(rawValue(type))});
        for (const auto* key : {"sessionKey", "userToken", "accessToken", "refreshToken", "apiKey",
                                "clientID", "clientSecret"}) {
            // The value comes first and the key second. Each value names its key and type, so a
            // failure shows which one got through.
            keychain.set(std::string("SECRET-") + key + "-of-" + std::string(rawValue(type)), key);
        }
        // Account details rather than secrets: chapters may show them masked, so they carry no
        // "SECRET" mark and are searched for separately.
        keychain.set("someone-with-a-long-name", "username");
        keychain.set("someone.bsky.social", "handle");
        keychain.set("https://mastodon.example", "serverURL");
    }
    // Both types now have a user name in their own keychain and another in the legacy one, with
    // different beginnings, so the masked row tells which was used.
    legacyKeychain(ChannelType::lastfm).set("legacy-lastfm-user", "username");
    legacyKeychain(ChannelType::listenbrainz).set("legacy-lb-user", "username");
    // The server address has to be masked, but the display name is expected to appear in full.
    settings->set("lbCompatible1BaseURL", "https://lb.example.org/private");
    settings->set("lbCompatible1DisplayName", "My Server");

    std::string everything;
    // Goes through the finished HTML, so titles and labels are searched as well as values.
    for (const auto& chapter :
         applicationChapters(sources, [this]() -> const ExportsFolderAccess& { return folderAccess; }))
        everything += chapter.title + chapter.content().html();

    EXPECT_THAT(everything, Not(HasSubstr("SECRET")));
    EXPECT_THAT(everything, Not(HasSubstr("someone-with-a-long-name")));
    EXPECT_THAT(everything, Not(HasSubstr("lb.example.org")));
    EXPECT_THAT(everything, HasSubstr("My Server"));
    EXPECT_EQ(rows(ChannelType::lastfm).at("Configured"), "true");
    // "leg" comes from the legacy item, so that one is preferred when both are stored. Rocksky
    // below has no legacy item here and shows "som" from its own.
    EXPECT_EQ(rows(ChannelType::lastfm).at("Username"), "leg*****ser");
    EXPECT_EQ(rows(ChannelType::listenbrainz).at("Username"), "leg*****ser");
    EXPECT_EQ(rows(ChannelType::rocksky).at("Username"), "som*****ame");
    // A secret is reported by its presence alone.
    EXPECT_EQ(rows(ChannelType::customRocksky).at("Has token"), "true");
    EXPECT_EQ(rows(ChannelType::bluesky).at("Handle"), "som*****ial");
    EXPECT_EQ(rows(ChannelType::lbCompatible).at("Base URL"), "htt*****ate");
}

TEST_F(DiagnosticsChaptersTest, LastFMSaysWhoseAPIAccountItUsesNeverTheKey) {
    EXPECT_EQ(rows(ChannelType::lastfm).at("API account"), "None");

    platform::DependencyScope scope([](platform::DependencyValues& values) {
        // Starts from the test value, so that source is the only function that differs.
        auto accounts = LastFMAPIAccountClientKey::testValue();
        accounts.source = [] { return LastFMAPIAccountSource::user; };
        values.set<LastFMAPIAccountClientKey>(std::move(accounts));
    });
    EXPECT_EQ(rows(ChannelType::lastfm).at("API account"), "The user's own");
}

TEST_F(DiagnosticsChaptersTest, ActivityPubMasksTheHandleAndShowsTheServer) {
    const ChannelKeychain keychain(ChannelInstanceID{"activitypub"});
    keychain.set("ab", "username");
    keychain.set("https://mastodon.onli/", "serverURL");
    settings->set("activityPubVisibility", "unlisted");

    const auto chapter = rows(ChannelType::activitypub);

    EXPECT_EQ(chapter.at("Handle"), "ab@*****nli");
    EXPECT_EQ(chapter.at("Server"), "mastodon.onli");
    EXPECT_EQ(chapter.at("Visibility"), "unlisted");
    EXPECT_EQ(chapter.at("Auto-post"), "false");

    // An address without a usable host takes both rows away, since the handle is built from the
    // host too.
    keychain.set("not a url", "serverURL");
    EXPECT_FALSE(rows(ChannelType::activitypub).contains("Handle"));
    EXPECT_FALSE(rows(ChannelType::activitypub).contains("Server"));
}

TEST_F(DiagnosticsChaptersTest, ActivityPubIsConfiguredWithATokenAndAServer) {
    const ChannelKeychain keychain(ChannelInstanceID{"activitypub"});
    auto registry = ChannelRegistryKey::testValue();
    // Uses the standard channels in place of a stub, so the row comes from the ActivityPub
    // channel's own set-up check.
    registry.availableChannels = [] { return standardChannelFactory().availableChannels(); };
    platform::DependencyScope scope([&](platform::DependencyValues& values) {
        values.set<ChannelRegistryKey>(registry);
        // The client works on the same keychain that the test writes to, so the channel sees each
        // change.
        values.set<ActivityPubKeychainClientKey>(ActivityPubKeychainClient::live(keychain));
    });
    // A server without a token is not enough.
    keychain.set("https://mastodon.example", "serverURL");
    EXPECT_EQ(rows(ChannelType::activitypub).at("Configured"), "false");

    keychain.set("SECRET-token", "accessToken");
    const auto chapter = rows(ChannelType::activitypub);
    EXPECT_EQ(chapter.at("Configured"), "true");
    // The token now decides the "Configured" row, yet no value in the chapter may contain it.
    for (const auto& [key, value] : chapter)
        EXPECT_THAT(value, Not(HasSubstr("SECRET"))) << key;
}

TEST_F(DiagnosticsChaptersTest, RecentPublishesSummariseTheLatestTenFinishedEntries) {
    using enum OutboxStatus;
    // Minutes 0 to 10 hold eleven finished entries, and the limit of ten drops the one at minute
    // 0, although it is inserted last. The pending one at 11 does not count, and the further
    // instance at 9 counts for the type. That leaves eight completions and two failures.
    for (int at = 1; at <= 7; ++at)
        addEntry("listenbrainz", completed, at);
    addEntry("listenbrainz", failed, 8, "third newest");
    addEntry("listenbrainz:0A1B", completed, 9);
    addEntry("listenbrainz", failed, 10, "newest");
    addEntry("listenbrainz", pending, 11);
    addEntry("listenbrainz", completed, 0);

    const auto chapter = rows(ChannelType::listenbrainz);

    // The bars run from oldest to newest: seven full ones for minutes 1 to 7, then a low one for
    // 8, a full one for 9 and a low one for 10.
    EXPECT_EQ(chapter.at("Recent publishes"), "8/10 succeeded (80%) ███████▁█▁");
    // Errors run the other way, newest first.
    EXPECT_EQ(chapter.at("Recent error 1"), "newest");
    EXPECT_EQ(chapter.at("Recent error 2"), "third newest");
    EXPECT_FALSE(chapter.contains("Recent error 3"));
    // Here the database exists but holds nothing for the type, so the row stays. The space at its
    // end is the one that would separate the bars.
    EXPECT_EQ(rows(ChannelType::rocksky).at("Recent publishes"), "No publish history ");
}

TEST_F(DiagnosticsChaptersTest, PublishStatsCountAndNumberTheirErrors) {
    using enum OutboxStatus;
    addEntry("rocksky", completed, 1);
    addEntry("rocksky", failed, 2);
    addEntry("rocksky", completed, 3);
    // Two of three is 66.67 per cent, and the fraction is dropped. The failure has no message but
    // still gets its low bar.
    EXPECT_EQ(rows(ChannelType::rocksky).at("Recent publishes"), "2/3 succeeded (66%) █▁█");

    addEntry("maloja", failed, 1, "one");
    addEntry("maloja", failed, 2, "two");
    addEntry("maloja", failed, 3);
    addEntry("maloja", failed, 4, "four");
    addEntry("maloja", failed, 5, "five");
    const auto stats = ChannelDiagnosticsHelper::publishStats(ChannelType::maloja, 10);
    ASSERT_TRUE(stats.has_value());
    // Newest first and three at most. The failure at minute 3 has no message and takes up no
    // place, so "two" still fits and "one" is left out.
    EXPECT_EQ(stats->recentErrors, (std::vector<std::string>{"five", "four", "two"}));
}

TEST_F(DiagnosticsChaptersTest, LastActivityAndMalojasSetUpComeFromTheDatabase) {
    // These three checks come before the first call of database(), which would create the file.
    // Without it the publish summary is missing altogether, unlike the "No publish history" row of
    // an empty one.
    EXPECT_FALSE(rows(ChannelType::lastfm).contains("Last scrobble"));
    EXPECT_FALSE(rows(ChannelType::lastfm).contains("Recent publishes"));
    EXPECT_EQ(rows(ChannelType::maloja).at("Configured"), "false");

    database().write([](platform::Database& db) {
        insertRecord(db, ChannelPublication{.id = id(2),
                                            .listenID = id(1),
                                            .channelID = ChannelInstanceID{"lastfm"},
                                            .publishedAt = minute(5)});
        // The server address of Maloja is kept in the configuration of its instance record, so the
        // chapter has to read this row to find it.
        insertRecord(db, ChannelInstance{.instanceID = ChannelInstanceID{"maloja"},
                                         .channelType = ChannelType::maloja,
                                         .displayName = "Maloja",
                                         .config = {{"baseURL", "https://maloja.example"}},
                                         .createdAt = minute(0)});
    });
    ChannelKeychain(ChannelInstanceID{"maloja"}).set("", "apiKey");

    EXPECT_TRUE(rows(ChannelType::lastfm).contains("Last scrobble"));
    EXPECT_EQ(rows(ChannelType::maloja).at("Configured"), "true");
}

TEST_F(DiagnosticsChaptersTest, TheFilesChapterDescribesTheExportFolder) {
    platform::TemporaryDirectory exports("diagnostics-exports");
    // Neither file is an export: the first has another name and the second only contains ".csv"
    // before its real ending. "Last write" must therefore stay missing until the .jsonl file below
    // appears.
    std::ofstream(exports.path() / "notes.txt") << "x";
    std::ofstream(exports.path() / "tracks-2024-05.csv.bak") << "x";
    // The function stands in for the folder dialog and returns the chosen folder; an empty result
    // means that access was granted.
    ASSERT_EQ(folderAccess.requestFolderAccess([&] { return exports.path(); }), std::nullopt);

    auto chapter = rows(ChannelType::files);
    EXPECT_EQ(chapter.at("Folder access granted"), "true");
    EXPECT_EQ(chapter.at("Export folder"), masked(exports.path().string()));
    EXPECT_EQ(chapter.at("Folder writable"), "true");
    // Nothing is stored for either format, so these are the defaults.
    EXPECT_EQ(chapter.at("Export JSONL"), "true");
    EXPECT_EQ(chapter.at("Export CSV"), "false");
    EXPECT_FALSE(chapter.contains("Last write"));
    // No channel of this type is registered in this test, so the row is left out.
    EXPECT_FALSE(chapter.contains("Configured"));

    std::ofstream(exports.path() / "tracks-2024-05.jsonl") << "{}";
    EXPECT_TRUE(rows(ChannelType::files).contains("Last write"));

    // The granted folder is still remembered, so its row stays, while the rows that need the
    // folder itself on disk disappear.
    std::filesystem::remove_all(exports.path());
    chapter = rows(ChannelType::files);
    EXPECT_TRUE(chapter.contains("Export folder"));
    EXPECT_FALSE(chapter.contains("Folder writable"));
    EXPECT_FALSE(chapter.contains("Last write"));
}

TEST_F(DiagnosticsChaptersTest, SetUpChecksOfChannelTypesComeFromTheBuildsChannels) {
    auto registry = ChannelRegistryKey::testValue();
    // Three types with a fixed answer each. Deezer says no and Spotify is not offered at all,
    // which shows that "false" and a missing row mean different things.
    registry.availableChannels = [] {
        return std::vector<OutputChannelType>{
            {.channelType = ChannelType::files,
             .defaultDisplayName = [] { return std::string("Local Files"); },
             .isConfigured = [] { return true; }},
            {.channelType = ChannelType::appleMusic,
             .defaultDisplayName = [] { return std::string("Apple Music"); },
             .isConfigured = [] { return true; }},
            {.channelType = ChannelType::deezer,
             .defaultDisplayName = [] { return std::string("Deezer"); },
             .isConfigured = [] { return false; }}};
    };
    platform::DependencyScope scope(
        [&](platform::DependencyValues& values) { values.set<ChannelRegistryKey>(registry); });

    EXPECT_EQ(rows(ChannelType::files).at("Configured"), "true");
    EXPECT_FALSE(rows(ChannelType::spotify).contains("Configured"));
    EXPECT_EQ(rows(ChannelType::appleMusic).at("Configured"), "true");
    EXPECT_EQ(rows(ChannelType::deezer).at("Configured"), "false");
}

TEST_F(DiagnosticsChaptersTest, SetUpMakesTheManagerOnceWithEveryChapterInOrder) {
    plintha::ScopedDiagnosticsLog diagnostics;
    const auto first = setUpDiagnostics(sources, "feedback@example.org", diagnostics.environment());
    // The second call gets empty sources and another address, and both are ignored: it returns the
    // manager of the first call, whose address stays in force.
    const auto second = setUpDiagnostics({}, "other@example.org", diagnostics.environment());

    EXPECT_EQ(first, second);
    EXPECT_EQ(first->supportEmail(), "feedback@example.org");
    const auto chapters =
        applicationChapters(sources, [this]() -> const ExportsFolderAccess& { return folderAccess; });
    std::vector<std::string> titles;
    for (const auto& chapter : chapters)
        titles.push_back(chapter.title);
    // The three application chapters come first, then the channels by raw value, which puts
    // "LB-Compatible" ahead of "ListenBrainz".
    EXPECT_EQ(titles,
              (std::vector<std::string>{
                  "App Settings", "Notifications & Widgets", "App State", "Channel: ActivityPub",
                  "Channel: Apple Music", "Channel: Bluesky", "Channel: Custom Rocksky", "Channel: Deezer",
                  "Channel: Files", "Channel: Last.fm", "Channel: LB-Compatible", "Channel: ListenBrainz",
                  "Channel: Maloja", "Channel: Rocksky", "Channel: Shortcuts", "Channel: Spotify"}));
    const auto html = chapters.front().content().html();
    // The positions in the HTML show that the rows keep the order of their labels through to the
    // finished table.
    EXPECT_LT(html.find("Deduplication window"), html.find("Launch at login"));
    EXPECT_LT(html.find("Launch at login"), html.find("Show History on app launch"));
    EXPECT_EQ(diagnosticsPresentationCopy().manualAttachmentAlertMessage("Orvell-Diagnostics-Report.html"),
              "If your email client didn't automatically attach the report, please drag and drop this file "
              "into the "
              "new email:\n\nOrvell-Diagnostics-Report.html\n\n👉🏼 I've opened your file manager at it!");
}

} // namespace
} // namespace orvell
