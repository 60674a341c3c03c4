/*
 * Exercises ShortcutsChannel without starting the Shortcuts tool. The fixture puts a recording
 * runner and a settable list of active enrichment types into the dependency scope, then builds
 * channels that pick these up on construction. The tests push sample listens through write(), the
 * track action or the static encoders, and compare what the runner received with what the test
 * environment stored and logged. Failures are injected at the runner or at the publication store
 * to pin the order of the two steps.
 */
#include "core/channels/shortcuts/ShortcutsChannel.h"

#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "platform/dependencies/DependencyValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvell {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Level = platform::SystemLogLevel;

class ShortcutsChannelTest : public testing::Test {
protected:
    struct Run {
        std::string workflowName;
        std::string input;
    };

    // Both replacements capture `this` and read activeTypes and runFailure when called, so a test
    // may set them at any point before the listen is written. Channels take their clients on
    // construction, hence they must be built while scope_ is alive.
    ShortcutsChannelTest()
        : scope_([this](platform::DependencyValues& values) {
              values.set<ActiveEnrichmentChannelTypesClientKey>({.fetch = [this] { return activeTypes; }});
              values.set<ShortcutsRunnerClientKey>(
                  {.run = [this](const std::string& name, const std::string& input, std::stop_token) {
                      std::lock_guard lock(mutex_);
                      // The run is recorded before the failure is raised, so a test can tell a
                      // workflow that failed from one that was never started.
                      runs_.push_back({name, input});
                      if (runFailure) std::rethrow_exception(runFailure);
                  }});
          }) {}

    ShortcutsChannel channel(ChannelInstance::Configuration config) const {
        return ShortcutsChannel(ChannelInstanceID{"shortcuts"}, "My workflows", std::move(config));
    }

    std::vector<Run> runs() const {
        // Hands out a copy made under the lock, so the caller's checks don't depend on later runs.
        std::lock_guard lock(mutex_);
        return runs_;
    }

    ChannelTestEnvironment environment;
    std::vector<ChannelType> activeTypes;
    std::exception_ptr runFailure;

private:
    mutable std::mutex mutex_;
    std::vector<Run> runs_;
    // Declared last, so it is set up after the members its replacements use and destroyed before
    // them; moved further up, the replacements could outlive the mutex and the list of runs.
    platform::DependencyScope scope_;
};

TEST_F(ShortcutsChannelTest, WithoutAnAutomaticWorkflowAWriteRunsAndStoresNothing) {
    // Three ways of having no workflow: the key is absent, its text is empty, or it holds only
    // white space. Each must give one log line, hence the three equal entries expected below.
    for (const auto& config : std::vector<ChannelInstance::Configuration>{
             {}, {{"autoWorkflow", ""}}, {{"autoWorkflow", " \n\t "}}}) {
        channel(config).write(sampleListen(), {});
    }

    EXPECT_THAT(runs(), IsEmpty());
    EXPECT_THAT(environment.publications(), IsEmpty());
    EXPECT_THAT(environment.logged(ShortcutsChannel::logCategory, Level::error),
                ElementsAre("No automatic workflow configured, skipping",
                            "No automatic workflow configured, skipping",
                            "No automatic workflow configured, skipping"));
}

TEST_F(ShortcutsChannelTest, AWriteRunsTheAutomaticWorkflowAsStoredAndRecordsThePublication) {
    // The trailing space is deliberate input: "Log It " must reach the runner untrimmed, because
    // the blank check decides only whether to run and doesn't alter the name.
    channel({{"autoWorkflow", "Log It "}}).write(sampleListen(), {});

    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs().front().workflowName, "Log It ");
    EXPECT_EQ(nlohmann::json::parse(runs().front().input).at("title"), "Teardrop");
    // A workflow run yields nothing to store besides the listen's ID and the instance's ID, so
    // both optional parts stay empty.
    const ChannelTestEnvironment::StoredPublication stored{
        sampleListen().listen.id, ChannelInstanceID{"shortcuts"}, std::nullopt, std::nullopt};
    EXPECT_THAT(environment.publications(), ElementsAre(stored));
}

// Since the store remains empty after a failed run, write() must record the publication only once
// the runner has returned.
TEST_F(ShortcutsChannelTest, AFailedRunIsThrownAndNothingIsStored) {
    runFailure = std::make_exception_ptr(ShortcutsError(ShortcutsError::Case::workflowNotFound, "Log It"));

    EXPECT_THROW(channel({{"autoWorkflow", "Log It"}}).write(sampleListen(), {}), ShortcutsError);
    EXPECT_THAT(environment.publications(), IsEmpty());
}

// The reverse case: the store fails when the workflow has already run. The error still reaches the
// caller, and the one recorded run isn't undone.
TEST_F(ShortcutsChannelTest, AFailedStoreIsThrownAfterTheWorkflowRan) {
    environment.failPublicationStore(std::make_exception_ptr(std::runtime_error("disk I/O error")));

    EXPECT_THROW(channel({{"autoWorkflow", "Log It"}}).write(sampleListen(), {}), std::runtime_error);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(ShortcutsChannelTest, TheManualWorkflowDecidesTheConfiguredStateAndTheTrackAction) {
    // An automatic workflow is set throughout, which shows that it doesn't make the channel count
    // as configured.
    const auto autoOnly = channel({{"autoWorkflow", "Log It"}});
    for (const std::string blank : {"", " \n "}) {
        environment.settings().set("shortcutsManualWorkflow", blank);
        EXPECT_FALSE(autoOnly.isConfigured());
        EXPECT_FALSE(ShortcutsChannel::isTypeConfigured());
        EXPECT_THAT(autoOnly.trackActions(), IsEmpty());
    }

    environment.settings().set("shortcutsManualWorkflow", std::string(" Send Song"));
    const auto actions = autoOnly.trackActions();
    // Changing the setting after the action was made shows that the action keeps its own copy of
    // the name: the label and the run below still use " Send Song", not "Another".
    environment.settings().set("shortcutsManualWorkflow", std::string("Another"));

    EXPECT_TRUE(autoOnly.isConfigured());
    ASSERT_EQ(actions.size(), 1u);
    const auto& action = actions.front();
    EXPECT_EQ(action.id, "sendToWorkflow");
    EXPECT_EQ(action.label(sampleListen()), "Send track to ' Send Song'");
    EXPECT_TRUE(action.isAvailable(sampleListen()));
    EXPECT_TRUE(action.isEnabled(sampleListen()));
    EXPECT_EQ(action.systemImage, std::nullopt);
    EXPECT_THAT(action.subActions, IsEmpty());
    action.perform(sampleListen(), {});
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs().front().workflowName, " Send Song");
    // Sending by hand runs the workflow but leaves no publication; that record belongs to write().
    EXPECT_THAT(environment.publications(), IsEmpty());
}

TEST_F(ShortcutsChannelTest, TheInputOfAPlainListenHasOnlyTheFieldsItHas) {
    auto listen = sampleListen();
    listen.track.artworkURL = "https://is1-ssl.mzstatic.com/image/thumb/600x600bb.jpg";

    const auto input =
        ShortcutsChannel::workflowInput(listen, {.fetch = [] { return std::vector<ChannelType>{}; }});

    // Looks at the raw text, because parsing would turn an escaped "\/" back into "/" and hide the
    // difference.
    EXPECT_NE(input.find("\"https://is1-ssl.mzstatic.com/image/thumb/600x600bb.jpg\""), std::string::npos)
        << input;
    // The line breaks and the two leading spaces pin the indentation, which is likewise lost in
    // parsing.
    EXPECT_NE(input.find("\n  \"artist\": \"Massive Attack\",\n"), std::string::npos) << input;
    const auto json = nlohmann::json::parse(input);
    // Whole-object equality also catches surplus fields: an optional value the listen lacks must
    // be left out rather than written as null, while empty genres and enrichments stay.
    EXPECT_EQ(json, nlohmann::json::parse(R"({
        "artist": "Massive Attack",
        "artworkURL": "https://is1-ssl.mzstatic.com/image/thumb/600x600bb.jpg",
        "enrichments": {},
        "genres": [],
        "id": "2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809",
        "isLiked": false,
        "recognizedAt": "2023-11-14T22:13:20Z",
        "title": "Teardrop"
    })"));
    // nlohmann::json keeps object members sorted by key, so `keys` is in sorted order whatever the
    // text looks like. Ordering the same keys by their position in the text must therefore give
    // the same list.
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    std::vector<std::string> inTextOrder = keys;
    std::sort(inTextOrder.begin(), inTextOrder.end(), [&input](const auto& left, const auto& right) {
        return input.find("\"" + left + "\"") < input.find("\"" + right + "\"");
    });
    EXPECT_EQ(inTextOrder, keys);
}

// The listen carries two enrichments but only the deezer type is active, so the lastfm one must
// not appear in the input.
TEST_F(ShortcutsChannelTest, TheInputHoldsTheEnrichmentsOfActiveTypesOnly) {
    activeTypes = {ChannelType::deezer};
    const auto listen = withEnrichments(
        sampleListen(),
        {sampleEnrichment(ChannelType::deezer, "https://www.deezer.com/track/3135556", "Mezzanine"),
         sampleEnrichment(ChannelType::lastfm, "https://www.last.fm/music/x", "Other")});

    channel({{"autoWorkflow", "Log It"}}).write(listen, {});

    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(
        nlohmann::json::parse(runs().front().input).at("enrichments"),
        nlohmann::json::parse(
            R"({"deezer": {"albumTitle": "Mezzanine", "url": "https://www.deezer.com/track/3135556"}})"));
}

TEST_F(ShortcutsChannelTest, ARecordWithTextThatIsNotUTF8CannotBeEncoded) {
    // The byte 0xFF occurs nowhere in valid UTF-8, so this title can't be written as JSON.
    ExportableTrack track{.title = std::string("Tear\xff")};

    try {
        ShortcutsChannel::encodeTrackJSON(track);
        // Reached only when encoding succeeds; an exception of another type passes the handler and
        // fails the test as well.
        FAIL() << "encoded";
    } catch (const ShortcutsError& error) {
        EXPECT_EQ(error, ShortcutsError(ShortcutsError::Case::executionFailed, "Failed to encode JSON"));
        // what() puts the payload into the localised sentence, whereas the comparison above looks
        // at the case and the bare payload.
        EXPECT_STREQ(error.what(), "Workflow execution failed: Failed to encode JSON");
    }
}

TEST_F(ShortcutsChannelTest, TheOtherChannelOperationsDoNothing) {
    // A workflow is configured, so an operation that did run it would show up in runs().
    const auto shortcuts = channel({{"autoWorkflow", "Log It"}});

    shortcuts.updateNowPlaying(sampleListen(), {});
    shortcuts.like(sampleListen(), {});
    shortcuts.unlike(sampleListen(), {});
    shortcuts.deleteListen(sampleListen(), {});

    EXPECT_THAT(runs(), IsEmpty());
}

TEST_F(ShortcutsChannelTest, TheStandardFactoryBuildsShortcutsInstances) {
    const auto factory = standardChannelFactory();
    ASSERT_TRUE(factory.serves(ChannelType::shortcuts));
    const auto built = factory.makeChannel({.instanceID = ChannelInstanceID{"shortcuts"},
                                            .channelType = ChannelType::shortcuts,
                                            .displayName = "Shortcuts",
                                            .config = {{"autoWorkflow", "Log It"}}},
                                           [](const ChannelInstanceID& id) { return ChannelKeychain(id); });

    // Ends the test when the factory returned null or another channel class, so the next line may
    // dereference the pointer.
    ASSERT_NE(dynamic_cast<const ShortcutsChannel*>(built.get()), nullptr);
    EXPECT_EQ(built->config().at("autoWorkflow"), "Log It");
    EXPECT_EQ(ShortcutsChannel::defaultDisplayName(), "Shortcuts");
}

} // namespace
} // namespace orvell
