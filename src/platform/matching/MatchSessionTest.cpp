/*
 * Runs whole sessions and checks that the delegate gets exactly one verdict of the expected kind.
 * Audio goes in from the test's thread, the verdict comes back on the session's worker, and
 * RecordingDelegate passes it across under its mutex. Where the session lives in an inner block,
 * verdicts are counted after that block: the session's destructor has joined the worker by then,
 * so no later verdict can be missed.
 */
#include "platform/matching/MatchSession.h"

#include "platform/matching/testing/GeneratedSong.h"
#include "platform/matching/testing/TestCatalog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <variant>

namespace platform {
namespace {

using Verdict = std::variant<Match, std::optional<MatchingError>>;

// Keeps verdicts in a list rather than a single slot, so that a second one would show up in
// count().
class RecordingDelegate : public MatchSessionDelegate {
public:
    void didFindMatch(MatchSession& session, const Match& match) override { record(session, match); }
    void didNotFindMatch(MatchSession& session, const std::optional<MatchingError>& error) override {
        record(session, error);
    }

    // Waits for the first verdict; a bound keeps a broken session from hanging the test run.
    Verdict first() {
        std::unique_lock lock(mutex_);
        // The predicate is tested before any waiting, so a verdict that came before this call is
        // returned at once.
        if (!arrived_.wait_for(lock, std::chrono::minutes(2), [&] { return !verdicts_.empty(); }))
            throw std::runtime_error("no verdict");
        return verdicts_.front();
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return verdicts_.size();
    }

    // Meant for comparing addresses: the session it points to may already be destroyed.
    MatchSession* reporter() {
        std::lock_guard lock(mutex_);
        return reporter_;
    }

    // Set only by the test whose session is released from its own callback; elsewhere it stays
    // null and the reset in record() does nothing.
    std::unique_ptr<MatchSession> ownedSession;

private:
    void record(MatchSession& session, Verdict verdict) {
        {
            std::lock_guard lock(mutex_);
            verdicts_.push_back(std::move(verdict));
            reporter_ = &session;
        }
        arrived_.notify_all();
        // May destroy `session`, so it comes last, after the verdict is stored and announced, and
        // the reference is not used again.
        ownedSession.reset();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Verdict> verdicts_;
    MatchSession* reporter_ = nullptr;
};

// The index is fetched when the session's worker calls the provider, not when the test creates it.
CatalogProvider testCatalog() {
    return [] { return TestCatalog::shared().index(); };
}

// 48 kHz float stereo, as a typical input device gives it.
std::vector<float> stereo(const std::vector<float>& mono) {
    // Doubles each sample into left and right, so {a, b} becomes {a, a, b, b}.
    std::vector<float> frames;
    for (const float sample : mono) {
        frames.push_back(sample);
        frames.push_back(sample);
    }
    return frames;
}

void stream(MatchSession& session, const std::vector<float>& frames, AudioFormat format) {
    // Counts floats, not frames, in a tenth of a second: 48,000 Hz stereo gives 4,800 * 2 = 9,600.
    // The second buffer then starts at float 9,600, which is sample time 4,800. The format needs
    // at least 10 Hz and one channel, or the length is zero and the loop does not advance.
    const auto frameLength = static_cast<std::size_t>(format.sampleRate / 10) * format.channelCount;
    for (std::size_t start = 0; start < frames.size(); start += frameLength) {
        // The last buffer may be shorter; it holds whatever is left.
        const auto count = std::min(frameLength, frames.size() - start);
        const auto bytes = std::as_bytes(std::span(frames).subspan(start, count));
        session.matchStreamingBuffer(
            PcmBufferView{format, bytes},
            AudioTime{static_cast<std::int64_t>(start / format.channelCount), format.sampleRate});
    }
}

const AudioFormat stereo48k{48000, 2, SampleFormat::float32};

TEST(MatchSessionTest, ReportsOneMatchWhileBuffersKeepComing) {
    const auto song = generateSong(100 + 2, TestCatalog::songSeconds, 48000);
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        MatchSession session(testCatalog(), delegate);
        stream(session, stereo(excerpt(song, 10, 25, 48000)), stereo48k);
        const auto verdict = delegate->first();
        ASSERT_TRUE(std::holds_alternative<Match>(verdict));
        const auto& items = std::get<Match>(verdict).mediaItems;
        ASSERT_EQ(items.size(), 1U);
        // The song generated from seed 100 + 2 is expected under the catalogue's identifier 2.
        EXPECT_EQ(items[0].shazamID, TestCatalog::shared().identifier(2));
        EXPECT_EQ(delegate->reporter(), &session);
        // Arrives after the verdict, so it must not lead to a second one.
        stream(session, stereo(excerpt(song, 10, 5, 48000)), stereo48k);
    }
    EXPECT_EQ(delegate->count(), 1U);
}

TEST(MatchSessionTest, ReportsOneNoMatchForUnrelatedAudio) {
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        MatchSession session(testCatalog(), delegate);
        stream(session, TestCatalog::unrelatedSong(16, 3), AudioFormat{44100, 1, SampleFormat::float32});
        const auto verdict = delegate->first();
        ASSERT_TRUE(std::holds_alternative<std::optional<MatchingError>>(verdict));
        // An empty optional means the audio matched nothing; a value here would be an error.
        EXPECT_FALSE(std::get<std::optional<MatchingError>>(verdict));
    }
    EXPECT_EQ(delegate->count(), 1U);
}

struct ErrorCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    CatalogProvider catalog;
    AudioFormat format;
    MatchingErrorCode expected;
};

class MatchSessionErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(MatchSessionErrorTest, ReportsTheErrorAsItsVerdict) {
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        MatchSession session(GetParam().catalog, delegate);
        const std::vector<std::int16_t> samples(4410, 100);
        session.matchStreamingBuffer(PcmBufferView{GetParam().format, std::as_bytes(std::span(samples))},
                                     std::nullopt);
        const auto verdict = delegate->first();
        ASSERT_TRUE(std::holds_alternative<std::optional<MatchingError>>(verdict));
        const auto& error = std::get<std::optional<MatchingError>>(verdict);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCode(), GetParam().expected);
        EXPECT_EQ(error->domain(), matchingErrorDomain);
    }
    EXPECT_EQ(delegate->count(), 1U);
}

const AudioFormat mono16{44100, 1, SampleFormat::int16};

// The first two cases fail while the worker loads the catalogue, before it takes a buffer, so
// their format is a usable one. The last two need a working catalogue, because a bad format is
// reported only once the matcher is fed.
INSTANTIATE_TEST_SUITE_P(
    Errors, MatchSessionErrorTest,
    testing::Values(ErrorCase{"unreadableCatalog",
                              []() -> std::shared_ptr<const CatalogIndex> {
                                  // Thrown on the worker, where run() catches it and delivers it
                                  // unchanged.
                                  throw MatchingError(MatchingErrorCode::catalogInvalid);
                              },
                              mono16, MatchingErrorCode::catalogInvalid},
                    ErrorCase{
                        "emptyCatalog",
                        [] { return std::make_shared<const CatalogIndex>(std::vector<CatalogEntry>{}); },
                        mono16, MatchingErrorCode::catalogEmpty},
                    ErrorCase{"noChannels", testCatalog(), AudioFormat{44100, 0, SampleFormat::int16},
                              MatchingErrorCode::invalidAudioFormat},
                    ErrorCase{"noSampleRate", testCatalog(), AudioFormat{0, 1, SampleFormat::int16},
                              MatchingErrorCode::invalidAudioFormat}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// An empty catalogue brings the verdict without any buffer being fed. The delegate owns the
// session while the session holds it weakly, so the two form no ownership cycle.
TEST(MatchSessionTest, MayBeReleasedByItsDelegateWhileReporting) {
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->ownedSession = std::make_unique<MatchSession>(
        [] { return std::make_shared<const CatalogIndex>(std::vector<CatalogEntry>{}); }, delegate);

    const auto verdict = delegate->first();

    EXPECT_TRUE(std::holds_alternative<std::optional<MatchingError>>(verdict));
    EXPECT_EQ(delegate->count(), 1U);
}

} // namespace
} // namespace platform
