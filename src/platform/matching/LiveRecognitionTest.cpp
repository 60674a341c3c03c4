// Capture from a private sound server into a match session against a catalogue file, as the
// application's recognition does it.
#include "platform/audio/CaptureUnavailableError.h"
#include "platform/audio/PulseAudioCapture.h"
#include "platform/audio/PulseAudioInputs.h"
#include "platform/audio/testing/PrivatePulseAudioServer.h"
#include "platform/matching/CatalogLoader.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchSession.h"
#include "platform/matching/testing/FutureMatchDelegate.h"
#include "platform/matching/testing/GeneratedSong.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <variant>

namespace platform {
namespace {

constexpr int sampleRate = PrivatePulseAudioServer::inputSampleRate;

using Verdict = MatchSessionVerdict;

// The suite builds its catalogue once, while each test gets a new fixture object and so its own
// sound server.
class LiveRecognitionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters to the tests: songs()[0] comes from seed 301 and songs()[1] from seed
        // 302.
        for (std::uint32_t seed : {301U, 302U}) {
            songs().push_back(generateSong(seed, 30, sampleRate));
            const auto entry = generatedEntry(seed, songs().back(), sampleRate);
            CatalogStore(catalogPath()).add(entry.item, entry.fingerprint);
        }
    }

    // A static local, since SetUpTestSuite runs before any fixture object exists; it keeps the
    // songs for the later tests.
    static std::vector<std::vector<float>>& songs() {
        static std::vector<std::vector<float>> generated;
        return generated;
    }
    // The directory is created on the first call and kept until the program ends, so the store
    // that writes the catalogue and the loader that reads it get the same path.
    static std::filesystem::path catalogPath() {
        static const TemporaryDirectory directory("catalog");
        return directory.path() / CatalogStore::fileName;
    }

    // One attempt: capture from the default input while `audio` plays, until the verdict.
    Verdict recognise(const std::vector<float>& audio) {
        const auto snapshot = currentPulseAudioInputs();
        if (!snapshot.defaultInput) throw std::runtime_error("no default input");
        auto delegate = std::make_shared<FutureMatchDelegate>();
        auto verdict = delegate->verdict();
        CatalogLoader loader(catalogPath());
        // The session's callback holds `loader` by reference, so the loader is declared first and
        // outlives the session.
        MatchSession session([&] { return loader.load(); }, delegate);
        // The callback feeds `session` by reference, so the capture is declared after it and goes
        // away before it, even when an exception leaves this function.
        auto capture =
            PulseAudioCapture::open(*snapshot.defaultInput, [&](const PcmBufferView& buffer, AudioTime time) {
                session.matchStreamingBuffer(buffer, time);
            });
        std::atomic<bool> stop = false;
        std::thread player([&] { server.play(toInt16(audio), stop); });
        // The wait is bounded so that a session that never decides fails the test instead of
        // hanging it.
        const auto ready = verdict.wait_for(std::chrono::seconds(60));
        // A verdict may come before the audio has run out; the flag tells the player to stop, so
        // that the join need not wait for the rest.
        stop = true;
        player.join();
        capture.reset();
        // Thrown only after the join, because destroying a thread that is still joinable ends the
        // program.
        if (ready != std::future_status::ready) throw std::runtime_error("no verdict");
        return verdict.get();
    }

    PrivatePulseAudioServer server;
};

TEST_F(LiveRecognitionTest, ASongOfTheCatalogPlayedIntoTheInputIsRecognised) {
    // The excerpt begins 8 seconds into the song of seed 302, which is the offset expected of the
    // match below.
    auto audio = excerpt(songs()[1], 8, 14, sampleRate);
    addWhiteNoise(audio, 15, 3);

    const auto verdict = recognise(audio);

    ASSERT_TRUE(std::holds_alternative<Match>(verdict));
    const auto& item = std::get<Match>(verdict).mediaItems.at(0);
    EXPECT_EQ(item.shazamID, "generated-302");
    EXPECT_EQ(item.title, "Song 302");
    EXPECT_EQ(item.artist, "Generator");
    EXPECT_EQ(item.details.genres, std::vector<std::string>{"Test"});
    EXPECT_NEAR(item.matchOffset, 8, 0.5);
}

TEST_F(LiveRecognitionTest, AudioOutsideTheCatalogIsNoMatch) {
    const auto verdict = recognise(generateSong(399, 14, sampleRate));

    // An empty error is how a session says that it found nothing; a filled one would mean that
    // matching failed.
    ASSERT_TRUE(std::holds_alternative<std::optional<MatchingError>>(verdict));
    EXPECT_FALSE(std::get<std::optional<MatchingError>>(verdict));
}

TEST(LiveRecognitionWithoutServerTest, NoInputDeviceMeansCaptureUnavailable) {
    TemporaryDirectory directory;
    // Set before the first call that looks for a server. The variable belongs to the whole
    // process, so it is removed again at the end.
    setenv("PULSE_SERVER", PrivatePulseAudioServer::unreachableAddress(directory).c_str(), 1);

    const auto snapshot = currentPulseAudioInputs();
    EXPECT_TRUE(snapshot.devices.empty());
    EXPECT_FALSE(snapshot.defaultInput);
    try {
        PulseAudioCapture::open(0, [](const PcmBufferView&, AudioTime) {});
        FAIL() << "capture opened without a server";
    } catch (const CaptureUnavailableError& error) {
        EXPECT_EQ(error.domain(), captureUnavailableErrorDomain);
        EXPECT_EQ(CaptureUnavailableError::code, 1);
    }
    unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace platform
