// The live session over a stand-in capture that plays generated audio, matched by the real
// matcher against a catalogue of generated songs.
#include "core/recognition/LiveMusicRecognitionSession.h"

#include "platform/audio/CaptureUnavailableError.h"
#include "platform/matching/CatalogIndex.h"
#include "platform/matching/MatchingError.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvell {
namespace {

constexpr int sampleRate = 44100;
constexpr std::uint32_t catalogSeed = 501;

platform::AudioInputDevice device(std::uint32_t id, bool isBluetooth = false) {
    platform::AudioInputDevice device;
    device.id = id;
    device.isBluetooth = isBluetooth;
    return device;
}

// Records "from a device" by handing `audio` to the handler in 0.1 s buffers on its own thread,
// as fast as the handler takes them; stops when destroyed.
class PlayingCapture final : public platform::AudioCapture {
public:
    // Counts itself as open before the thread starts. With empty audio the thread ends at once,
    // but the capture still counts as open until it is destroyed, which gives the cancel tests an
    // attempt that keeps waiting.
    PlayingCapture(platform::AudioFormat format, std::vector<std::int16_t> audio,
                   platform::AudioBufferHandler handler, std::atomic<int>& open)
        : format_(format), open_(open) {
        ++open_;
        player_ = std::jthread(
            [this, audio = std::move(audio), handler = std::move(handler)](std::stop_token stop) {
                // 44100 / 10 gives 4410 frames. The samples are mono, so one element of `audio` is
                // one frame; 10000 samples go out as 4410, 4410 and 1180.
                const std::size_t bufferFrames = sampleRate / 10;
                for (std::size_t start = 0; start < audio.size() && !stop.stop_requested();
                     start += bufferFrames) {
                    const auto frames = std::min(bufferFrames, audio.size() - start);
                    const auto bytes = std::as_bytes(std::span(audio).subspan(start, frames));
                    // The time is the buffer's position in frames from the start of the audio, at
                    // the format's rate.
                    handler({format_, bytes}, {static_cast<std::int64_t>(start), format_.sampleRate});
                }
            });
    }
    ~PlayingCapture() override {
        // Assigning an empty jthread asks the old one to stop and joins it, so a count of zero
        // means that no handler call is still running.
        player_ = {};
        --open_;
    }

    const platform::AudioFormat& format() const override { return format_; }

private:
    platform::AudioFormat format_;
    std::atomic<int>& open_;
    std::jthread player_;
};

class LiveMusicRecognitionSessionTest : public ::testing::Test {
protected:
    // Builds the catalogue once for the suite. The song is moved away last, because the catalogue
    // entry is made from it first.
    static void SetUpTestSuite() {
        auto song = platform::generateSong(catalogSeed, 30, sampleRate);
        catalog() = std::make_shared<const platform::CatalogIndex>(
            std::vector{platform::generatedEntry(catalogSeed, song, sampleRate)});
        catalogSong() = std::move(song);
    }
    // Returns a reference to a function-local static, so that the suite's set-up can fill it and
    // each fixture can read it.
    static std::shared_ptr<const platform::CatalogIndex>& catalog() {
        static std::shared_ptr<const platform::CatalogIndex> index;
        return index;
    }
    static std::vector<float>& catalogSong() {
        static std::vector<float> song;
        return song;
    }

    // The lambdas read the fixture's fields when they are called, so a test may change the
    // devices, format or audio after making the session, though not while an attempt is running.
    RecognitionEngine engine() {
        return {
            .enumerator = {.currentInputs = [this] { return snapshot; }},
            .openCapture = [this](std::uint32_t deviceID, platform::AudioBufferHandler handler)
                -> std::unique_ptr<platform::AudioCapture> {
                {
                    // The attempt may run on another thread than the test that reads the list.
                    std::lock_guard lock(mutex);
                    openedDevices.push_back(deviceID);
                }
                // Thrown after the device has been noted, so a refused opening still appears in
                // opened().
                if (captureRefused) throw platform::CaptureUnavailableError("refused");
                return std::make_unique<PlayingCapture>(format, platform::toInt16(played), std::move(handler),
                                                        openCaptures);
            },
            .catalog =
                [this] {
                    // A null index makes the catalogue fail to load, which lets a test see how the
                    // matcher's own errors travel.
                    if (!catalogIndex)
                        throw platform::MatchingError(platform::MatchingErrorCode::catalogEmpty);
                    return catalogIndex;
                },
            .uuid = platform::UUIDGenerator::incrementing(),
        };
    }

    // Waits until the attempt behind `result` captures; false when it ended first or after a
    // real-time guard.
    bool waitUntilCapturing(std::future<RecognitionSessionResult>& result) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (openCaptures == 0) {
            // Serves as the pause between polls and as a check for an attempt that ended early,
            // for instance because the capture was refused, and would otherwise be waited for
            // until the deadline.
            if (result.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) return false;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }

    std::vector<std::uint32_t> opened() const {
        std::lock_guard lock(mutex);
        return openedDevices;
    }

    // Keeps the session's own category, so messages logged by the matcher or others do not disturb
    // the exact comparisons.
    std::vector<std::string> sessionLog() const {
        std::vector<std::string> lines;
        for (const auto& entry : diagnostics.systemLogEntries())
            if (entry.category == "LiveMusicRecognitionSession") lines.push_back(entry.message);
        return lines;
    }

    plintha::ScopedDiagnosticsLog diagnostics;
    platform::AudioInputSnapshot snapshot{{device(3)}, 3};
    platform::AudioFormat format{sampleRate, 1, platform::SampleFormat::int16};
    // Cut from the catalogue's song, which the suite's set-up has filled before any fixture is
    // constructed, so an attempt finds a match unless a test changes this.
    std::vector<float> played = platform::excerpt(catalogSong(), 6, 14, sampleRate);
    std::shared_ptr<const platform::CatalogIndex> catalogIndex = catalog();
    bool captureRefused = false;
    std::atomic<int> openCaptures = 0;
    // Guards openedDevices; mutable so that opened() can lock it while const.
    mutable std::mutex mutex;
    std::vector<std::uint32_t> openedDevices;
};

TEST_F(LiveMusicRecognitionSessionTest, ASongOfTheCatalogIsMatchedWithItsIdentity) {
    LiveMusicRecognitionSession session(engine());
    session.prepare();

    const auto result = session.nextResult({});

    const auto* match = std::get_if<RecognitionMatchResult>(&result);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->shazamID, "generated-501");
    EXPECT_EQ(match->title, "Song 501");
    EXPECT_EQ(match->artist, "Generator");
    EXPECT_GE(match->confidence, 0.5F);
    ASSERT_TRUE(match->mediaItem);
    // Both values are copied from the same media item, so they must be exactly equal.
    EXPECT_EQ(match->mediaItem->confidence, match->confidence);
    EXPECT_EQ(opened(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(openCaptures, 0) << "capture ends with the attempt";
}

TEST_F(LiveMusicRecognitionSessionTest, AudioOutsideTheCatalogIsNoMatch) {
    // Seed 599 gives a song other than the one with seed 501 in the catalogue.
    played = platform::generateSong(599, 14, sampleRate);
    LiveMusicRecognitionSession session(engine());

    EXPECT_EQ(session.nextResult({}), RecognitionSessionResult(RecognitionNoMatch{}));
}

TEST_F(LiveMusicRecognitionSessionTest, EachAttemptCapturesAnewFromThePreferredDevice) {
    // The default is headset 4, which is no candidate beside wired 9, so both attempts must open
    // 9.
    snapshot = {{device(4, true), device(9)}, 4};
    LiveMusicRecognitionSession session(engine());

    const auto first = session.nextResult({});
    const auto second = session.nextResult({});

    EXPECT_TRUE(std::holds_alternative<RecognitionMatchResult>(first));
    EXPECT_TRUE(std::holds_alternative<RecognitionMatchResult>(second));
    EXPECT_EQ(opened(), (std::vector<std::uint32_t>{9, 9}));
}

TEST_F(LiveMusicRecognitionSessionTest, WithoutAnInputDeviceCaptureIsUnavailable) {
    snapshot = {};
    LiveMusicRecognitionSession session(engine());

    const auto result = session.nextResult({});

    ASSERT_TRUE(std::holds_alternative<RecognitionSessionError>(result));
    const auto& error = std::get<RecognitionSessionError>(result);
    EXPECT_EQ(error.domain, "co.tavrin.Orvell.captureUnavailable");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.failureReason, "No audio input device is available");
    // The attempt is resolved before the opener is reached.
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(sessionLog(),
              std::vector<std::string>{"No audio input device available to capture for recognition"});
}

// The reason given by the capture error must appear both in the result for the user and in the
// log.
TEST_F(LiveMusicRecognitionSessionTest, ARefusedCaptureIsUnavailable) {
    captureRefused = true;
    LiveMusicRecognitionSession session(engine());

    EXPECT_EQ(session.nextResult({}), RecognitionSessionResult(RecognitionSessionError::captureUnavailable(
                                          "Audio capture could not start: refused")));
    EXPECT_EQ(sessionLog(),
              std::vector<std::string>{"Could not start the recognition capture stream: refused"});
}

TEST_F(LiveMusicRecognitionSessionTest, AnUnusableStreamFormatIsUnavailableAndLeavesNoCapture) {
    // One format has no sample rate, the other no channels; either is enough to make it unusable.
    for (const auto unusable : {platform::AudioFormat{0, 1, platform::SampleFormat::int16},
                                platform::AudioFormat{sampleRate, 0, platform::SampleFormat::int16}}) {
        format = unusable;
        LiveMusicRecognitionSession session(engine());

        EXPECT_EQ(session.nextResult({}),
                  RecognitionSessionResult(RecognitionSessionError::captureUnavailable(
                      "The audio input gives sound in a format that cannot be used")));
        // The capture was opened before its format was rejected, so zero shows that it was
        // destroyed again.
        EXPECT_EQ(openCaptures, 0);
    }
    // The log spans both rounds of the loop, hence two equal entries.
    EXPECT_EQ(sessionLog(),
              std::vector<std::string>(
                  2, "Input device reported an unusable stream format; reporting capture-unavailable"));
}

TEST_F(LiveMusicRecognitionSessionTest, TheMatchersErrorsReachTheCaller) {
    // The failing catalogue is reported to the delegate as a matching error, and the session
    // passes on its domain and code instead of calling the capture unavailable.
    catalogIndex = nullptr;
    LiveMusicRecognitionSession session(engine());

    const auto result = session.nextResult({});

    ASSERT_TRUE(std::holds_alternative<RecognitionSessionError>(result));
    const auto& error = std::get<RecognitionSessionError>(result);
    EXPECT_EQ(error.domain, platform::matchingErrorDomain);
    EXPECT_EQ(error.code, 301);
    EXPECT_FALSE(error.isCaptureUnavailable());
}

// Both cancels set the same flag, and the first attempt clears it. The second attempt therefore
// captures and matches as usual.
TEST_F(LiveMusicRecognitionSessionTest, ACancelBeforeTheFirstAttemptEndsItAtOnceWithoutCapture) {
    LiveMusicRecognitionSession session(engine());

    session.cancel();
    session.cancel();

    EXPECT_EQ(session.nextResult({}), RecognitionSessionResult(RecognitionNoMatch{}));
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(std::holds_alternative<RecognitionMatchResult>(session.nextResult({})))
        << "the cancel counted for one attempt";
}

// The finished attempt leaves hasResolved set, so the cancel is not remembered and the second
// attempt opens the device again.
TEST_F(LiveMusicRecognitionSessionTest, ACancelBetweenAttemptsChangesNothing) {
    LiveMusicRecognitionSession session(engine());
    ASSERT_TRUE(std::holds_alternative<RecognitionMatchResult>(session.nextResult({})));

    session.cancel();

    EXPECT_TRUE(std::holds_alternative<RecognitionMatchResult>(session.nextResult({})));
    EXPECT_EQ(opened().size(), 2U);
}

// The stop callback fires while it is being registered, before the attempt waits, so the cancel
// takes the remembered path and no device is opened.
TEST_F(LiveMusicRecognitionSessionTest, AnAttemptOfAnAlreadyStoppedTaskEndsWithoutCapture) {
    LiveMusicRecognitionSession session(engine());
    std::stop_source stopped;
    stopped.request_stop();

    EXPECT_EQ(session.nextResult(stopped.get_token()), RecognitionSessionResult(RecognitionNoMatch{}));
    EXPECT_TRUE(opened().empty());
}

TEST_F(LiveMusicRecognitionSessionTest, StoppingTheWaitingTaskEndsTheAttemptAndTheCapture) {
    // Without audio the matcher gets nothing to judge, so the attempt waits until it is stopped.
    played.clear();
    LiveMusicRecognitionSession session(engine());
    std::stop_source stop;

    // The future is declared last and waits for its thread when destroyed, so the thread cannot
    // outlive the session or the stop source it refers to, even when an assertion leaves the test
    // early.
    auto result = std::async(std::launch::async, [&] { return session.nextResult(stop.get_token()); });
    // An open capture proves that the attempt is already waiting; without this the stop could come
    // first and test the early path instead.
    ASSERT_TRUE(waitUntilCapturing(result));
    stop.request_stop();

    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), RecognitionSessionResult(RecognitionNoMatch{}));
    // The capture is closed before nextResult() returns, so no further waiting is needed once the
    // result is there.
    EXPECT_EQ(openCaptures, 0);
}

TEST_F(LiveMusicRecognitionSessionTest, ACancelFromAnotherThreadEndsTheWaitingAttempt) {
    played.clear();
    LiveMusicRecognitionSession session(engine());

    auto result = std::async(std::launch::async, [&] { return session.nextResult({}); });
    ASSERT_TRUE(waitUntilCapturing(result));
    session.cancel();

    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), RecognitionSessionResult(RecognitionNoMatch{}));
    EXPECT_EQ(openCaptures, 0);
    // The opener converts `played` at each opening, so the new audio reaches the next attempt of
    // the same session. Its match shows that neither the cancel nor its verdict was carried over.
    played = platform::excerpt(catalogSong(), 6, 14, sampleRate);
    EXPECT_TRUE(std::holds_alternative<RecognitionMatchResult>(session.nextResult({})));
}

} // namespace
} // namespace orvell
