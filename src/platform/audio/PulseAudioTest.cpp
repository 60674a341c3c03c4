/*
 * Runs the input listing and the capture against a private sound server, and once against an
 * address where none answers. Captured buffers arrive on the capture's event thread and are
 * collected in Received, whose mutex and condition variable let the test thread wait for enough
 * samples. The capture test compares what was played with what arrived, sample by sample, and
 * checks that the buffer times leave no gap.
 */
#include "platform/audio/CaptureUnavailableError.h"
#include "platform/audio/PulseAudioCapture.h"
#include "platform/audio/PulseAudioInputs.h"
#include "platform/audio/testing/PrivatePulseAudioServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Must outlive the capture, since the handler it gives out keeps a pointer to it.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int16_t> samples;
    std::vector<AudioTime> times;
    std::vector<std::size_t> frameCounts;
    std::vector<AudioFormat> formats;

    AudioBufferHandler handler() {
        return [this](const PcmBufferView& buffer, AudioTime time) {
            std::lock_guard lock(mutex);
            formats.push_back(buffer.format);
            times.push_back(time);
            frameCounts.push_back(buffer.frameCount());
            const auto first = samples.size();
            // Counts samples as 16-bit values, so this only suits a source that delivers int16, as
            // the test server's input does.
            samples.resize(first + buffer.bytes.size() / sizeof(std::int16_t));
            std::memcpy(samples.data() + first, buffer.bytes.data(), buffer.bytes.size());
            changed.notify_all();
        };
    }

    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        // Gives up after 30 seconds and returns false, so a silent capture fails the test instead
        // of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return samples.size() >= count; });
    }
};

TEST(PulseAudioTest, ListsInputsButNotMonitorsAndNamesTheDefault) {
    PrivatePulseAudioServer server;

    const auto snapshot = currentPulseAudioInputs();

    ASSERT_EQ(snapshot.devices.size(), 1U);
    const auto& input = snapshot.devices[0];
    EXPECT_EQ(input.name, "orvell_input");
    EXPECT_FALSE(input.description.empty());
    EXPECT_FALSE(input.isBluetooth);
    // An empty defaultInput would compare unequal, so this also checks that a default was found.
    EXPECT_EQ(snapshot.defaultInput, input.id);
}

TEST(PulseAudioTest, AServerWithOnlyAnOutputHasNoInputs) {
    PrivatePulseAudioServer server(false);

    const auto snapshot = currentPulseAudioInputs();

    EXPECT_TRUE(snapshot.devices.empty());
    EXPECT_TRUE(snapshot.defaultInput) << "the monitor is the server's default, though no input";
}

TEST(PulseAudioTest, CapturesWhatIsPlayedInTheSourceFormatWithContiguousTimes) {
    PrivatePulseAudioServer server;
    const auto input = currentPulseAudioInputs().devices.at(0).id;
    std::vector<std::int16_t> played(PrivatePulseAudioServer::inputSampleRate);
    // Index 0 gives -10000, 1 gives -9963, and 541 wraps to -9983. The pattern repeats only after
    // 20000 samples, so a lost or shifted block shows up in the comparison.
    for (std::size_t index = 0; index < played.size(); ++index)
        played[index] = static_cast<std::int16_t>((index * 37) % 20000 - 10000);
    Received received;

    auto capture = PulseAudioCapture::open(input, received.handler());
    const AudioFormat sourceFormat{44100, 1, SampleFormat::int16};
    EXPECT_EQ(capture->format(), sourceFormat);
    std::atomic<bool> stop = false;
    std::thread player([&] { server.play(played, stop); });
    const bool arrived = received.waitFor(played.size());
    stop = true;
    player.join();
    // Stops the capture before the results are read; the handler is not called again after this.
    capture.reset();

    // Has to come first, because std::equal reads played.size() samples from the received ones.
    ASSERT_TRUE(arrived);
    std::lock_guard lock(received.mutex);
    // Compares from the very first captured sample, so anything recorded ahead of the played data
    // would fail the test.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), received.samples.begin()));
    std::int64_t expected = 0;
    for (std::size_t index = 0; index < received.times.size(); ++index) {
        // Each buffer has to start where the previous one ended: after one of 4410 frames at time
        // 0, the next must say 4410.
        EXPECT_EQ(received.times[index].sampleTime, expected);
        EXPECT_EQ(received.formats[index], sourceFormat);
        expected += static_cast<std::int64_t>(received.frameCounts[index]);
    }
}

// The server is reachable here, so the error comes from the source lookup, not from connecting.
TEST(PulseAudioTest, AnUnknownDeviceIsUnavailable) {
    PrivatePulseAudioServer server;
    try {
        PulseAudioCapture::open(9999, [](const PcmBufferView&, AudioTime) {});
        FAIL() << "no error";
    } catch (const CaptureUnavailableError& error) {
        EXPECT_EQ(error.domain(), captureUnavailableErrorDomain);
        EXPECT_EQ(CaptureUnavailableError::code, 1);
    }
}

TEST(PulseAudioTest, WithoutAServerThereAreNoInputsAndCaptureIsUnavailable) {
    TemporaryDirectory directory;
    // The client library reads PULSE_SERVER when it connects, so the variable has to be set before
    // either call below.
    setenv("PULSE_SERVER", PrivatePulseAudioServer::unreachableAddress(directory).c_str(), 1);

    EXPECT_TRUE(currentPulseAudioInputs().devices.empty());
    try {
        PulseAudioCapture::open(0, [](const PcmBufferView&, AudioTime) {});
        FAIL() << "no error";
    } catch (const CaptureUnavailableError& error) {
        EXPECT_EQ(error.domain(), "co.tavrin.Orvell.captureUnavailable");
        // Shows that capture failed while connecting, and not later for want of a device with
        // index 0.
        EXPECT_NE(error.reason().find("connect"), std::string::npos) << error.reason();
    }
    unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace platform
