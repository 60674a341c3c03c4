/*
 * Exercises UserDefaults through files in a temporary folder, in memory, and as named suites under
 * the config folder. Many tests write through one instance and read through another on the same
 * path, so the value has to pass through the file. The damage cases put raw text in place first,
 * then check together what the getters return, which files remain and how many log entries were
 * made. Observer tests drain the manual main queue themselves, since no change is delivered before
 * that.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/DefaultsFile.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/log/CapturingSystemLog.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted because directory_iterator gives no fixed order. Hidden files are listed too, so a
// leftover temporary file shows up in a comparison.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Requires the shared main queue to be a ManualMainQueue; static_cast does not check that at run
// time.
std::size_t drainMainQueue() {
    return static_cast<ManualMainQueue&>(MainQueue::shared()).drain();
}

// Which typed getters find a value under the key; a stored value must be visible to exactly one.
std::vector<std::string> typesReadable(const UserDefaults& defaults, std::string_view key) {
    std::vector<std::string> types;
    if (defaults.boolValue(key)) types.push_back("bool");
    if (defaults.integerValue(key)) types.push_back("integer");
    if (defaults.doubleValue(key)) types.push_back("double");
    if (defaults.stringValue(key)) types.push_back("string");
    if (defaults.dataValue(key)) types.push_back("data");
    if (defaults.stringArrayValue(key)) types.push_back("stringArray");
    if (defaults.dictionaryValue(key)) types.push_back("dictionary");
    return types;
}

class UserDefaultsTest : public testing::Test {
protected:
    TemporaryDirectory folder_{"orvell-defaults"};
    fs::path file_ = folder_.path() / "suite.json";
};

// A stored value with the name typesReadable gives to the one getter that should find it; the key
// doubles as the trace label.
struct TypedCase {
    std::string key;
    DefaultsValue value;
    std::string type;
};

// Sets side by side values that a looser encoding would merge: 1 and 1.0, 0 and false, 1 and the
// text "1", and the empty text, data, array and dictionary. Data of 1 and 2 bytes needs two and
// one base64 padding signs, and the nested blob of 3 bytes needs none.
std::vector<TypedCase> everyType() {
    DefaultsData allBytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte)
        allBytes.push_back(static_cast<std::uint8_t>(byte));
    return {
        {"true", true, "bool"},
        {"false", false, "bool"},
        {"zero", 0, "integer"},
        {"one", 1, "integer"},
        {"smallest", std::numeric_limits<std::int64_t>::min(), "integer"},
        {"largest", std::numeric_limits<std::int64_t>::max(), "integer"},
        {"oneAsDouble", 1.0, "double"},
        {"tenth", 0.1, "double"},
        {"tiny", 5e-324, "double"},
        {"infinity", std::numeric_limits<double>::infinity(), "double"},
        {"minusInfinity", -std::numeric_limits<double>::infinity(), "double"},
        {"text", "Grüße, \"quoted\"\n{}", "string"},
        {"emptyText", "", "string"},
        {"numberText", "1", "string"},
        {"bytes", allBytes, "data"},
        {"oneByte", DefaultsData{0xff}, "data"},
        {"twoBytes", DefaultsData{0x00, 0x01}, "data"},
        {"emptyData", DefaultsData{}, "data"},
        {"strings", std::vector<std::string>{"a", "", "ç"}, "stringArray"},
        {"emptyStrings", std::vector<std::string>{}, "stringArray"},
        {"dictionary",
         DefaultsDictionary{{"flag", true},
                            {"count", 3},
                            {"ratio", 0.5},
                            {"name", "x"},
                            {"blob", DefaultsData{1, 2, 3}},
                            {"list", std::vector<std::string>{"y"}},
                            {"nested", DefaultsDictionary{{"deep", 7}}}},
         "dictionary"},
        {"emptyDictionary", DefaultsDictionary{}, "dictionary"},
    };
}

TEST_F(UserDefaultsTest, EveryTypeSurvivesTheFileAndReadsOnlyAsItsOwnType) {
    const auto cases = everyType();
    {
        const auto writer = UserDefaults::atPath(file_);
        for (const auto& entry : cases)
            writer->set(entry.key, entry.value);
    }
    const auto reader = UserDefaults::atPath(file_);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(reader->value(entry.key), entry.value);
        EXPECT_EQ(typesReadable(*reader, entry.key), std::vector<std::string>{entry.type});
    }
}

TEST_F(UserDefaultsTest, NotANumberSurvivesTheFile) {
    // NaN compares unequal to itself, so the equality check used for the other values would fail
    // even after a correct round trip; std::isnan is used instead.
    UserDefaults::atPath(file_)->set("ratio", std::numeric_limits<double>::quiet_NaN());

    const auto ratio = UserDefaults::atPath(file_)->doubleValue("ratio");
    ASSERT_TRUE(ratio);
    EXPECT_TRUE(std::isnan(*ratio));
}

TEST_F(UserDefaultsTest, FileTagsEachTypeAndIsPrivateToTheUser) {
    const auto defaults = UserDefaults::atPath(file_);
    defaults->set("count", 1);
    defaults->set("ratio", 1.0);
    defaults->set("flag", true);
    // The two bytes 0x68 0x69 encode to aGk=, with one padding sign for the absent third byte.
    defaults->set("blob", DefaultsData{'h', 'i'});

    // Compared as parsed JSON, so key order and white space do not matter. nlohmann::json holds 1
    // and 1.0 equal, so here it is the type tag that sets count and ratio apart.
    const auto json = nlohmann::json::parse(contentsOf(file_));
    EXPECT_EQ(json, nlohmann::json::parse(R"({
        "count": {"type": "integer", "value": 1},
        "ratio": {"type": "double", "value": 1.0},
        "flag": {"type": "bool", "value": true},
        "blob": {"type": "data", "value": "aGk="}
    })"));
    struct stat status {};
    ASSERT_EQ(::stat(file_.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission and special bits, so the owner may
    // read and write and nobody else has access.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(UserDefaultsTest, AbsentDiffersFromEmpty) {
    const auto defaults = UserDefaults::atPath(file_);
    defaults->set("emptyText", "");
    defaults->set("emptyStrings", std::vector<std::string>{});

    const auto reread = UserDefaults::atPath(file_);
    EXPECT_EQ(reread->stringValue("emptyText"), "");
    EXPECT_EQ(reread->stringArrayValue("emptyStrings"), std::vector<std::string>{});
    EXPECT_TRUE(reread->contains("emptyText"));
    EXPECT_FALSE(reread->contains("missing"));
    EXPECT_EQ(reread->stringValue("missing"), std::nullopt);
    EXPECT_EQ(reread->stringArrayValue("missing"), std::nullopt);

    reread->remove("emptyText");
    EXPECT_FALSE(UserDefaults::atPath(file_)->contains("emptyText"));
    EXPECT_EQ(UserDefaults::atPath(file_)->stringValue("emptyText"), std::nullopt);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsThePreviousFileWhole) {
    const auto defaults = UserDefaults::atPath(file_);
    defaults->set("kept", "old");
    const auto before = contentsOf(file_);
    // Capturing starts after the first write, so the entry count below covers only the failed one.
    ScopedCapturingSystemLog log;

    // Writes past this size fail part-way, as on a full disk; this holds even for root.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG and is handled like any other error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    // Only the soft limit drops, so it can be raised again without privileges. The first file fits
    // well within 4096 bytes and the value of 100,000 bytes does not.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    defaults->set("large", std::string(100'000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &original);
    // The limit and the signal handler are process-wide, so both are put back before the checks,
    // which may write output of their own.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(contentsOf(file_), before);
    EXPECT_EQ(filesIn(folder_.path()), std::vector<std::string>{"suite.json"});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, SystemLogLevel::error);
    EXPECT_NE(log.entries()[0].message.find(file_.string()), std::string::npos);
    // The unsaved value is still there and goes out with the next write that succeeds.
    EXPECT_EQ(defaults->stringValue("large")->size(), 100'000u);
    defaults->set("later", true);
    EXPECT_EQ(UserDefaults::atPath(file_)->stringValue("large")->size(), 100'000u);
}

TEST_F(UserDefaultsTest, ReadOnlyFolderKeepsThePreviousFile) {
    const auto defaults = UserDefaults::atPath(file_);
    defaults->set("kept", "old");
    const auto before = contentsOf(file_);
    // Execute permission stays so that paths inside the folder still resolve; creating, renaming
    // and deleting entries is what gets blocked.
    fs::permissions(folder_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not held back by permission bits, so access() still finds the folder writable and
    // the write below would succeed. Permissions are restored before skipping so that the folder's
    // contents can be removed.
    if (::access(folder_.path().c_str(), W_OK) == 0) {
        fs::permissions(folder_.path(), fs::perms::owner_all);
        GTEST_SKIP() << "permissions do not bind this user; the size-limit test covers the failed write";
    }
    ScopedCapturingSystemLog log;

    defaults->set("kept", "new");
    fs::permissions(folder_.path(), fs::perms::owner_all);

    // The file itself is still writable, so overwriting it in place would have changed it here.
    // Unchanged bytes show that saving depends on write access to the folder.
    EXPECT_EQ(contentsOf(file_), before);
    EXPECT_EQ(filesIn(folder_.path()), std::vector<std::string>{"suite.json"});
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideAndReadsAsEmpty) {
    // The texts fail at different stages: broken or empty JSON, a root that is not an object, an
    // entry without a tag, an unknown tag, a value that does not fit its tag, a bad member inside
    // an array or dictionary, and a surplus field. 9223372036854775808 is 2^63, one more than the
    // largest std::int64_t.
    const std::vector<std::string> corruptFiles{
        "{not json",
        "",
        R"(["an", "array"])",
        R"({"k": 1})",
        R"({"k": {"type": "colour", "value": "red"}})",
        R"({"k": {"type": "integer", "value": 1.5}})",
        R"({"k": {"type": "integer", "value": 9223372036854775808}})",
        R"({"k": {"type": "bool", "value": "true"}})",
        R"({"k": {"type": "data", "value": "not base64!"}})",
        R"({"k": {"type": "stringArray", "value": ["a", 2]}})",
        R"({"good": {"type": "bool", "value": true}, "k": {"type": "dictionary", "value": {"x": 1}}})",
        R"({"k": {"type": "string", "value": "a", "extra": 1}})",
    };
    for (const auto& corrupt : corruptFiles) {
        SCOPED_TRACE(corrupt);
        writeFile(file_, corrupt);
        ScopedCapturingSystemLog log;

        const auto defaults = UserDefaults::atPath(file_);
        EXPECT_FALSE(defaults->contains("k"));
        // One bad entry rejects the whole file: a valid "good" beside a bad "k" is not kept
        // either.
        EXPECT_FALSE(defaults->contains("good"));

        EXPECT_FALSE(fs::exists(file_));
        EXPECT_EQ(contentsOf(file_.string() + ".corrupt"), corrupt);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, SystemLogLevel::error);
        // Frees the name; otherwise the next round's copy would be numbered and the comparison
        // above would read the old text.
        fs::remove(file_.string() + ".corrupt");
    }
}

TEST_F(UserDefaultsTest, EachCopyOfADamagedFileIsHandedOutOnce) {
    writeFile(file_, "{not json");
    const auto defaults = UserDefaults::atPath(file_);

    // Taking the list also empties it, but the copy stays on disk, which is why the next one is
    // named with the suffix -2.
    EXPECT_EQ(defaults->takeSetAsideCopies(), std::vector<fs::path>{file_.string() + ".corrupt"});
    EXPECT_TRUE(defaults->takeSetAsideCopies().empty());

    // Damaged again by another program while running: read again, and kept as a second copy.
    writeFile(file_, "[]");
    EXPECT_FALSE(defaults->contains("k"));
    EXPECT_EQ(defaults->takeSetAsideCopies(), std::vector<fs::path>{file_.string() + ".corrupt-2"});

    writeFile(file_, R"({"k": {"type": "bool", "value": true}})");
    EXPECT_TRUE(defaults->contains("k"));
    EXPECT_TRUE(defaults->takeSetAsideCopies().empty());
}

// A suite whose key "k" holds dictionaries nested `depth` deep, the innermost holding "leaf".
std::string nestedDictionaries(int depth) {
    // Each level opens two braces, one for the tagged entry and one for its value, so each closes
    // with two. Depth 1 gives a single "k" whose value holds "leaf".
    std::string text = "{";
    for (int level = 0; level < depth; ++level)
        text += R"("k": {"type": "dictionary", "value": {)";
    text += R"("leaf": {"type": "bool", "value": true})";
    for (int level = 0; level < depth; ++level)
        text += "}}";
    return text + "}";
}

TEST_F(UserDefaultsTest, DictionariesNestedPastTheLimitAreACorruptFile) {
    writeFile(file_, nestedDictionaries(64));
    const auto outermost = UserDefaults::atPath(file_)->dictionaryValue("k");
    ASSERT_TRUE(outermost);
    const DefaultsDictionary* level = &*outermost;
    // The outermost dictionary is already depth 1, so 63 steps through "k" reach depth 64, where
    // "leaf" sits.
    for (int depth = 1; depth < 64; ++depth) {
        level = std::get_if<DefaultsDictionary>(&level->at("k"));
        ASSERT_NE(level, nullptr);
    }
    EXPECT_EQ(level->at("leaf"), DefaultsValue(true));

    // 65 is the first depth refused. 20000 checks that far deeper input is refused too, rather
    // than using up the stack in recursion.
    for (const int depth : {65, 20000}) {
        SCOPED_TRACE(depth);
        const auto corrupt = nestedDictionaries(depth);
        writeFile(file_, corrupt);
        ScopedCapturingSystemLog log;

        EXPECT_FALSE(UserDefaults::atPath(file_)->contains("k"));

        EXPECT_FALSE(fs::exists(file_));
        EXPECT_EQ(contentsOf(file_.string() + ".corrupt"), corrupt);
        EXPECT_EQ(log.entries().size(), 1u);
        fs::remove(file_.string() + ".corrupt");
    }
}

TEST_F(UserDefaultsTest, EarlierCorruptCopiesAreNotOverwritten) {
    ScopedCapturingSystemLog log;
    for (const auto* corrupt : {"first", "second", "third"}) {
        writeFile(file_, corrupt);
        EXPECT_FALSE(UserDefaults::atPath(file_)->contains("k"));
    }
    EXPECT_EQ(contentsOf(file_.string() + ".corrupt"), "first");
    EXPECT_EQ(contentsOf(file_.string() + ".corrupt-2"), "second");
    EXPECT_EQ(contentsOf(file_.string() + ".corrupt-3"), "third");

    const auto defaults = UserDefaults::atPath(file_);
    defaults->set("k", 1);
    EXPECT_EQ(UserDefaults::atPath(file_)->integerValue("k"), 1);
}

TEST_F(UserDefaultsTest, UnreadableFileReadsAsEmptyAndIsReportedOnce) {
    // A directory at the path makes reading fail even for root, which removing permissions would
    // not.
    fs::create_directory(file_);
    ScopedCapturingSystemLog log;

    const auto defaults = UserDefaults::atPath(file_);
    EXPECT_FALSE(defaults->contains("k"));
    EXPECT_EQ(defaults->stringValue("k"), std::nullopt);

    // Two reads give one entry, so a repeated failure is not logged again. Unlike a damaged file,
    // the directory stays where it is.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_NE(log.entries()[0].message.find("Could not read"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(UserDefaultsTest, WhatIsNotARegularFileIsLeftUnreadAndReplacedByTheNextWrite) {
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end,
    // so a reader that did not check the file type first would hang here.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> makers{
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& [kind, make] : makers) {
        SCOPED_TRACE(kind);
        make(file_);
        ScopedCapturingSystemLog log;

        const auto defaults = UserDefaults::atPath(file_);
        EXPECT_FALSE(defaults->contains("k"));
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_NE(log.entries()[0].message.find("not a regular file"), std::string::npos);
        EXPECT_EQ(filesIn(folder_.path()), std::vector<std::string>{"suite.json"});

        defaults->set("k", 1);
        // symlink_status does not follow links, so this passes only if the write replaced the link
        // itself rather than writing through it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
        EXPECT_EQ(UserDefaults::atPath(file_)->integerValue("k"), 1);
        fs::remove(file_);
    }
}

TEST_F(UserDefaultsTest, AFileLargerThanTheCapIsKeptAsideUnparsed) {
    // suite(0).size() is the length of the JSON around the value. A value of maxFileBytes minus
    // that length makes a file of exactly the cap, and one more x puts it a single byte over.
    const auto suite = [](std::size_t valueBytes) {
        return R"({"k": {"type": "string", "value": ")" + std::string(valueBytes, 'x') + "\"}}";
    };
    const auto largest = suite(DefaultsFile::maxFileBytes - suite(0).size());
    writeFile(file_, largest);
    EXPECT_EQ(UserDefaults::atPath(file_)->stringValue("k")->size(), largest.size() - suite(0).size());

    const auto tooLarge = suite(DefaultsFile::maxFileBytes - suite(0).size() + 1);
    writeFile(file_, tooLarge);
    ScopedCapturingSystemLog log;

    EXPECT_FALSE(UserDefaults::atPath(file_)->contains("k"));
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(fs::file_size(file_.string() + ".corrupt"), tooLarge.size());
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(UserDefaultsTest, AnotherInstancesWriteIsSeenAndKept) {
    const auto app = UserDefaults::atPath(file_);
    const auto widget = UserDefaults::atPath(file_);
    app->set("track", "first");
    EXPECT_EQ(widget->stringValue("track"), "first");

    app->set("track", "second");
    EXPECT_EQ(widget->stringValue("track"), "second");

    // A writer starts from the file as it is now, so it keeps what the other one wrote.
    widget->set("opened", true);
    app->set("count", 2);
    const auto fresh = UserDefaults::atPath(file_);
    EXPECT_EQ(fresh->stringValue("track"), "second");
    EXPECT_EQ(fresh->boolValue("opened"), true);
    EXPECT_EQ(fresh->integerValue("count"), 2);

    // Deleting the file counts as a change too: app gives up the values it had read.
    fs::remove(file_);
    EXPECT_FALSE(app->contains("track"));
}

TEST_F(UserDefaultsTest, ObserversHearOfChangesOnTheMainQueueUntilTheirObservationEnds) {
    const auto defaults = UserDefaults::atPath(file_);
    std::vector<std::optional<DefaultsValue>> heard;
    auto observation = defaults->observe("volume", [&](const auto& value) { heard.push_back(value); });

    defaults->set("volume", 3);
    EXPECT_TRUE(heard.empty());
    drainMainQueue();
    EXPECT_EQ(heard, (std::vector<std::optional<DefaultsValue>>{3}));

    // None of these changes the observed key: the same value again, another key, and the removal
    // of a key that is absent. The count therefore stays at 1.
    defaults->set("volume", 3);
    defaults->set("other", 1);
    defaults->remove("missing");
    drainMainQueue();
    EXPECT_EQ(heard.size(), 1u);

    // Two changes before one drain arrive as two calls in order, not merged into the last, and the
    // removal arrives as nullopt.
    defaults->set("volume", 4.5);
    defaults->remove("volume");
    drainMainQueue();
    EXPECT_EQ(heard, (std::vector<std::optional<DefaultsValue>>{3, 4.5, std::nullopt}));

    // A change already queued is dropped once the observation is gone.
    defaults->set("volume", 5);
    // Assigning an empty observation ends the old one, so neither the queued 5 nor the later 6 is
    // heard.
    observation = DefaultsObservation();
    defaults->set("volume", 6);
    drainMainQueue();
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(UserDefaultsTest, ObservationMayOutliveTheDefaults) {
    auto defaults = UserDefaults::atPath(file_);
    int calls = 0;
    auto observation = defaults->observe("k", [&](const auto&) { ++calls; });
    defaults->set("k", 1);
    // Drops the test's own reference while the change is still queued, so delivery and the later
    // cancel() have to work without it.
    defaults.reset();

    drainMainQueue();
    observation.cancel();
    EXPECT_EQ(calls, 1);
}

TEST_F(UserDefaultsTest, InMemoryDefaultsBehaveAlikeWithoutTouchingDisk) {
    const auto defaults = UserDefaults::inMemory();
    std::vector<std::optional<DefaultsValue>> heard;
    auto observation = defaults->observe("k", [&](const auto& value) { heard.push_back(value); });

    for (const auto& entry : everyType()) {
        defaults->set(entry.key, entry.value);
        EXPECT_EQ(typesReadable(*defaults, entry.key), std::vector<std::string>{entry.type});
    }
    defaults->set("k", "v");
    defaults->remove("k");
    drainMainQueue();

    EXPECT_EQ(heard, (std::vector<std::optional<DefaultsValue>>{"v", std::nullopt}));
    EXPECT_FALSE(UserDefaults::inMemory()->contains("true"));
    // XDG_CONFIG_HOME has to be set for the test run: getenv returns null otherwise, and a path
    // cannot be built from null.
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "orvell"));
}

TEST_F(UserDefaultsTest, SuitesLiveInTheirOwnFilesUnderTheConfigFolder) {
    const auto app = UserDefaults::suite("test.Suites");
    const auto group = UserDefaults::suite("group.test.Suites");
    app->set("k", "app");
    group->set("k", "group");

    const auto folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "orvell";
    EXPECT_EQ(UserDefaults::suitePath("test.Suites"), folder / "test.Suites.json");
    EXPECT_EQ(UserDefaults::suite("test.Suites"), app);
    EXPECT_EQ(UserDefaults::atPath(folder / "test.Suites.json")->stringValue("k"), "app");
    EXPECT_EQ(UserDefaults::atPath(folder / "group.test.Suites.json")->stringValue("k"), "group");
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // A suite name has to be a single file name, so an empty one, the two dot names and names with
    // a slash are refused. A dot within a name is accepted, as in group.test.Suites.
    for (const auto* name : {"", ".", "..", "../escape", "a/b", "/etc/passwd"}) {
        EXPECT_THROW(UserDefaults::suitePath(name), std::invalid_argument) << name;
    }
}

TEST_F(UserDefaultsTest, StandardIsWhatTheProgramInstalled) {
    EXPECT_THROW(UserDefaultsKey::liveValue(), std::logic_error);

    const auto defaults = UserDefaults::inMemory();
    DependencyScope scope([&](DependencyValues& values) { values.set<UserDefaultsKey>(defaults); });
    // Comparing shared pointers compares addresses, so this is the installed object itself, not an
    // equal copy.
    EXPECT_EQ(dependency<UserDefaultsKey>(), defaults);
}

TEST_F(UserDefaultsTest, EveryTestHasItsOwnEmptyStandardSuite) {
    const auto first = dependency<UserDefaultsKey>();
    first->set("written", true);
    EXPECT_EQ(dependency<UserDefaultsKey>(), first);

    // first still holds the old suite, so a new one cannot be given the same address and the
    // inequality below is a real test.
    resetDependencyDefaults();
    EXPECT_NE(dependency<UserDefaultsKey>(), first);
    EXPECT_FALSE(dependency<UserDefaultsKey>()->contains("written"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    const auto defaults = UserDefaults::atPath(file_);
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        // writer is captured by value because the loop variable changes while the threads run.
        // defaults is declared before the threads, so it outlives them.
        writers.emplace_back([&defaults, writer] {
            for (int index = 0; index < 25; ++index) {
                // Four writers with 25 indexes each give 100 distinct keys, from 0.0 to 3.24, so a
                // lost update shows up as a missing key.
                defaults->set(std::to_string(writer) + "." + std::to_string(index), index);
            }
        });
    }
    // std::jthread joins in its destructor, so clearing the vector waits for the writers before
    // the file is read again.
    writers.clear();

    const auto reread = UserDefaults::atPath(file_);
    for (int writer = 0; writer < 4; ++writer) {
        for (int index = 0; index < 25; ++index) {
            EXPECT_EQ(reread->integerValue(std::to_string(writer) + "." + std::to_string(index)), index);
        }
    }
}

} // namespace
} // namespace platform
