// The live session as the application makes it, capturing from a private sound server and
// matching against the catalogue file in the application's data folder.
#include "core/database/TrackDatabase.h"
#include "core/recognition/AudioInputDeviceEnumerator.h"
#include "core/recognition/LiveMusicRecognitionSession.h"
#include "platform/audio/testing/PrivatePulseAudioServer.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/testing/GeneratedSong.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace orvell {
namespace {

constexpr int sampleRate = platform::PrivatePulseAudioServer::inputSampleRate;

class LiveRecognitionSessionTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The seeds fix the order in songs(): index 0
    // holds 601 and index 1 holds 602, and the tests rely on those positions.
    static void SetUpTestSuite() {
        for (std::uint32_t seed : {601U, 602U}) {
            songs().push_back(platform::generateSong(seed, 30, sampleRate));
            // The fingerprint is made from the samples just stored, so the push has to come first.
            const auto entry = platform::generatedEntry(seed, songs().back(), sampleRate);
            platform::CatalogStore(*TrackDatabase::appGroupContainer() / platform::CatalogStore::fileName)
                .add(entry.item, entry.fingerprint);
        }
    }

    // Kept in a function-local static because a new fixture object is built for every test, while
    // the songs must outlast them all.
    static std::vector<std::vector<float>>& songs() {
        static std::vector<std::vector<float>> generated;
        return generated;
    }

    // One attempt of a session from the live provider while `audio` plays into the input.
    static RecognitionSessionResult recognise(platform::PrivatePulseAudioServer& server,
                                              const std::vector<float>& audio) {
        // Declared before the session, so it is destroyed after it and the live values stay set
        // for the session's whole life.
        const platform::DependencyScope live([](platform::DependencyValues& values) {
            values.set<AudioInputDeviceEnumeratorKey>(AudioInputDeviceEnumeratorKey::liveValue());
            values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::random());
        });
        const auto session = LiveMusicRecognitionSessionProvider().makeSession();
        session->prepare();
        // The player thread holds references to this flag, to `audio` and to `server`, so it has
        // to be joined before the function returns.
        std::atomic<bool> stop = false;
        std::thread player;
        // Empty audio starts no thread, which is why joinable() is asked before the join.
        if (!audio.empty()) player = std::thread([&] { server.play(platform::toInt16(audio), stop); });
        auto result = std::async(std::launch::async, [&] { return session->nextResult({}); });
        // A test that gets no verdict in 60 seconds is marked as failed. The session is then
        // cancelled, because result.get() below still waits for nextResult to return.
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "no verdict";
            session->cancel();
        }
        // Raised before the join, so that playback can end early once the verdict is in.
        stop = true;
        if (player.joinable()) player.join();
        return result.get();
    }
};

TEST_F(LiveRecognitionSessionTest, ASongOfTheCatalogPlayedIntoTheInputIsMatchedWithItsIdentity) {
    platform::PrivatePulseAudioServer server;
    // Index 1 is the song of seed 602, hence the identity "generated-602" expected below.
    auto audio = platform::excerpt(songs()[1], 9, 14, sampleRate);
    platform::addWhiteNoise(audio, 15, 7);

    const auto result = recognise(server, audio);

    ASSERT_TRUE(std::holds_alternative<RecognitionMatchResult>(result));
    const auto& match = std::get<RecognitionMatchResult>(result);
    EXPECT_EQ(match.shazamID, "generated-602");
    EXPECT_EQ(match.title, "Song 602");
    EXPECT_EQ(match.artist, "Generator");
    // An assertion rather than an expectation, since the next line dereferences the item.
    ASSERT_TRUE(match.mediaItem);
    EXPECT_EQ(match.mediaItem->details.genres, std::vector<std::string>{"Test"});
}

TEST_F(LiveRecognitionSessionTest, AudioOutsideTheCatalogIsNoMatch) {
    platform::PrivatePulseAudioServer server;

    // Seed 699 is neither 601 nor 602, so the suite's setup has added no entry for this song.
    const auto result = recognise(server, platform::generateSong(699, 14, sampleRate));

    EXPECT_EQ(result, RecognitionSessionResult(RecognitionNoMatch{}));
}

TEST_F(LiveRecognitionSessionTest, WithoutAnInputDeviceCaptureIsUnavailable) {
    platform::PrivatePulseAudioServer server(false);

    const auto result = recognise(server, {});

    EXPECT_EQ(result, RecognitionSessionResult(
                          RecognitionSessionError::captureUnavailable("No audio input device is available")));
}

} // namespace
} // namespace orvell
