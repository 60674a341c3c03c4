/*
 * Checks the provider from two sides. The first tests feed it a record directly and hold the time
 * still, so entry dates can be compared exactly. The later ones go through real settings files in
 * a temporary folder, to show that one object sees what another stores, that unreadable values
 * count as no record and that a read during a write gives a whole record. The last test covers a
 * suite that fails to open.
 */
#include "core/widget/NowPlayingProvider.h"

#include "platform/log/CapturingSystemLog.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvell::testing {
namespace {

using namespace std::chrono_literals;

const platform::Date now{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 20h};

// Fills every field, so that comparing a decoded record with this one covers the optional fields
// too; the artwork begins with a byte outside ASCII.
NowPlayingWidgetData record(platform::Date recognizedAt) {
    return {.title = "Windowlicker",
            .artist = "Aphex Twin",
            .artworkData = std::string("\x89PNG"),
            .releaseYear = 1999,
            .albumTitle = "Windowlicker EP",
            .recognizedAt = recognizedAt,
            .trackID = *platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")};
}

// The loader returns the same record at each call and the time stands still at `now`.
NowPlayingProvider providerOf(std::optional<NowPlayingWidgetData> stored) {
    return NowPlayingProvider([stored] { return stored; }, platform::DateGenerator::constant(now));
}

TEST(NowPlayingProviderTest, TimelinesAtChosenTimes) {
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool firstIsStale;
        std::vector<platform::Date> dates;
    };
    // This track turns stale 15 minutes after it was heard; adding the offsets 0, 15, 45, 120 and
    // 240 minutes gives the 15, 30, 60, 135 and 255 below.
    const auto heardTenMinutesAgo = now - 10min;
    const std::vector<Case> cases{
        {"fresh",
         10min,
         false,
         {now, heardTenMinutesAgo + 15min, heardTenMinutesAgo + 30min, heardTenMinutesAgo + 60min,
          heardTenMinutesAgo + 135min, heardTenMinutesAgo + 255min}},
        {"exactly 15 minutes old", 15min, true, {now, now + 15min, now + 45min, now + 2h, now + 4h}},
        {"a day old", 24h, true, {now, now + 15min, now + 45min, now + 2h, now + 4h}},
        {"heard in the future",
         -5min,
         false,
         {now, now + 20min, now + 35min, now + 65min, now + 140min, now + 260min}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative age puts the recognition ahead of `now`: with -5 minutes the track turns
        // stale at now + 20 minutes.
        const auto stored = record(now - c.age);
        const auto entries = providerOf(stored).timeline();
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(entries.size(), c.dates.size());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            EXPECT_EQ(entries[index].date, c.dates[index]) << index;
            // Only the first entry can be fresh, since the later ones start at the moment the
            // track turns stale.
            EXPECT_EQ(entries[index].isStale, index > 0 || c.firstIsStale) << index;
            EXPECT_FALSE(entries[index].isEmpty);
            EXPECT_EQ(entries[index].title, stored.title);
            EXPECT_EQ(entries[index].artworkData, stored.artworkData);
            EXPECT_EQ(entries[index].recognizedAt, stored.recognizedAt);
            EXPECT_EQ(entries[index].trackID, stored.trackID);
        }
    }
}

TEST(NowPlayingProviderTest, NoRecordIsTheEmptyEntryEverywhere) {
    const auto provider = providerOf(std::nullopt);
    // Equality includes the date. It holds although the provider's time is fixed, because empty()
    // returns the one entry made at its first call.
    EXPECT_EQ(provider.timeline(), std::vector{NowPlayingEntry::empty()});
    EXPECT_EQ(provider.makeCurrentEntry(), NowPlayingEntry::empty());
    EXPECT_EQ(provider.snapshot(false), NowPlayingEntry::empty());
    EXPECT_TRUE(NowPlayingEntry::empty().isEmpty);
    EXPECT_EQ(NowPlayingEntry::empty().widgetURL(), std::nullopt);
}

TEST(NowPlayingProviderTest, TheGalleryPreviewIsThePlaceholderWhateverIsStored) {
    const auto& placeholder = NowPlayingEntry::placeholder();
    EXPECT_EQ(providerOf(record(now)).snapshot(true), placeholder);
    EXPECT_FALSE(placeholder.title.empty());
    EXPECT_TRUE(placeholder.albumTitle && placeholder.releaseYear);
    EXPECT_FALSE(placeholder.isStale || placeholder.isEmpty);
    EXPECT_EQ(placeholder.widgetURL(), std::nullopt);
}

TEST(NowPlayingProviderTest, TheCurrentEntryCarriesTheTrackAndItsLink) {
    // 20 minutes here and 14 minutes below lie on either side of the 15-minute limit.
    const auto entry = providerOf(record(now - 20min)).snapshot(false);
    EXPECT_EQ(entry.date, now);
    EXPECT_TRUE(entry.isStale);
    EXPECT_EQ(entry.widgetURL(), "orvell://widget/open?trackID=E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(providerOf(record(now - 14min)).makeCurrentEntry().isStale);
}

class SharedSuiteReadingTest : public ::testing::Test {
protected:
    platform::TemporaryDirectory folder;
    // Built from `folder`, which must therefore be declared first.
    std::filesystem::path file = folder.path() / "group.co.tavrin.Orvell.json";
};

TEST_F(SharedSuiteReadingTest, ReadsWhatTheApplicationStoresAndNothingElse) {
    // Two objects on one path play the application and the widget. The reader exists before
    // anything is written, so it has to notice later changes to the file.
    const auto writer = platform::UserDefaults::atPath(file);
    const auto reader = platform::UserDefaults::atPath(file);
    EXPECT_EQ(NowPlayingProvider::loadData(*reader), std::nullopt);

    writer->set(NowPlayingWidgetData::storageKey, std::string("not a data value"));
    EXPECT_EQ(NowPlayingProvider::loadData(*reader), std::nullopt);
    // An opening brace alone is incomplete JSON: the value has the right type, but decoding it
    // gives nothing.
    const std::string garbage = "{";
    writer->set(NowPlayingWidgetData::storageKey, platform::DefaultsData(garbage.begin(), garbage.end()));
    EXPECT_EQ(NowPlayingProvider::loadData(*reader), std::nullopt);
    // The widget only reads: what it could not read stays as it was.
    EXPECT_EQ(reader->dataValue(NowPlayingWidgetData::storageKey),
              platform::DefaultsData(garbage.begin(), garbage.end()));

    writer->set(NowPlayingWidgetData::storageKey, platform::DefaultsData(record(now).encoded()));
    EXPECT_EQ(NowPlayingProvider::loadData(*reader), record(now));
}

TEST_F(SharedSuiteReadingTest, AReaderNeverSeesAHalfWrittenSuite) {
    const auto first = record(now);
    auto second = record(now + 1min);
    // Makes the two records very different in length, so a cut or mixed file would not read as
    // either of them.
    second.title = std::string(64 * 1024, 'x');
    // A whole record is in place before the writer starts, so even the first read must find one.
    platform::UserDefaults::atPath(file)->set(NowPlayingWidgetData::storageKey,
                                              platform::DefaultsData(first.encoded()));

    std::atomic<bool> done = false;
    // Declared after everything it captures: if an assertion leaves the test early, the thread is
    // joined before those objects go away.
    std::jthread writer([&] {
        const auto suite = platform::UserDefaults::atPath(file);
        for (int round = 0; round < 200; ++round) {
            // Round 0 writes the long record and round 199 the short one, so each write changes
            // the file's content and size.
            suite->set(NowPlayingWidgetData::storageKey,
                       platform::DefaultsData((round % 2 ? first : second).encoded()));
        }
        done = true;
    });
    int reads = 0;
    while (!done) {
        // A fresh object each time, as another process would open it.
        const auto read = NowPlayingProvider::loadData(*platform::UserDefaults::atPath(file));
        ASSERT_TRUE(read == first || read == second);
        ++reads;
    }
    // Without a single read the loop above would have shown nothing.
    EXPECT_GT(reads, 0);
    // The last write came before `done` was set, so the folder may now hold the suite's own file
    // and no temporary one.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path(), file) << "left behind: " << entry.path();
    }
}

TEST(NowPlayingProviderTest, ASuiteThatCannotBeOpenedIsLoggedAndShowsTheEmptyWidget) {
    platform::ScopedCapturingSystemLog systemLog;
    const NowPlayingProvider provider(
        NowPlayingProvider::suiteData([]() -> std::shared_ptr<platform::UserDefaults> {
            throw std::runtime_error("No home folder to keep the settings in");
        }),
        platform::DateGenerator::constant(now));
    EXPECT_EQ(provider.timeline(), std::vector{NowPlayingEntry::empty()});
    const auto lines = systemLog.entries();
    // One timeline asks the loader once, so the failure is logged once.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Failed to open the shared suite: No home folder to keep the settings in");
}

} // namespace
} // namespace orvell::testing
