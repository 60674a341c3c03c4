/*
 * Matches queued audio against a catalogue on one worker thread and tells a delegate the verdict.
 * Callers downmix each buffer on their own thread and queue it; the worker loads the catalogue,
 * then feeds the matcher chunk by chunk until there is a verdict, an error or a request to stop.
 * The two sides share a State whose mutex guards the queue and the finished flag. Session and
 * worker both own that State, so it lasts until the later of them lets go.
 */
#include "platform/matching/MatchSession.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

namespace {

struct Chunk {
    std::vector<std::int16_t> samples;
    double sampleRate = 0;
    std::optional<std::int64_t> sampleTime;
};

} // namespace

struct MatchSession::State {
    MatchSession* session = nullptr;
    CatalogProvider catalog;
    std::weak_ptr<MatchSessionDelegate> delegate;
    StreamingMatcher::Options options;

    std::mutex mutex;
    std::condition_variable_any queued;
    std::deque<Chunk> chunks;
    bool finished = false;

    void deliver(const std::variant<Match, std::optional<MatchingError>>& verdict) {
        {
            std::lock_guard lock(mutex);
            // Set before the delegate is called, so a buffer arriving during the callback is
            // dropped rather than queued. The lock is released first because the callback may call
            // matchStreamingBuffer, which takes the same mutex.
            finished = true;
            chunks.clear();
        }
        // Keeps the delegate alive until its callback returns; if it is already gone, the verdict
        // is dropped.
        const auto target = delegate.lock();
        if (!target) return;
        if (const auto* match = std::get_if<Match>(&verdict))
            target->didFindMatch(*session, *match);
        else
            target->didNotFindMatch(*session, std::get<std::optional<MatchingError>>(verdict));
    }
};

MatchSession::MatchSession(CatalogProvider catalog, std::weak_ptr<MatchSessionDelegate> delegate)
    : MatchSession(std::move(catalog), std::move(delegate), StreamingMatcher::Options{}) {}

MatchSession::MatchSession(CatalogProvider catalog, std::weak_ptr<MatchSessionDelegate> delegate,
                           StreamingMatcher::Options options)
    : state_(std::make_shared<State>()) {
    state_->session = this;
    state_->catalog = std::move(catalog);
    state_->delegate = std::move(delegate);
    state_->options = options;
    // Started last, so the worker finds the fields above already set and reads them without the
    // mutex.
    worker_ = std::jthread([state = state_](std::stop_token stop) { run(std::move(stop), state); });
}

MatchSession::~MatchSession() {
    // When this runs on another thread, the destructor of worker_ then joins, so no callback is
    // still running once the session is gone.
    worker_.request_stop();
    // A delegate that drops the last owner from its callback runs this on the worker itself, which
    // then ends on its own; it keeps its state alive.
    if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
}

void MatchSession::matchStreamingBuffer(const PcmBufferView& buffer, std::optional<AudioTime> time) {
    // An unusable format reaches the matcher as rate 0, which it reports as an error.
    Chunk chunk;
    chunk.sampleRate = buffer.format.isUsable() ? buffer.format.sampleRate : 0;
    if (buffer.format.isUsable()) chunk.samples = downmixToMonoInt16(buffer);
    if (time) chunk.sampleTime = time->sampleTime;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished) return;
        // Drops audio still waiting, so the worker meets the bad format next instead of after the
        // backlog.
        if (!buffer.format.isUsable()) state_->chunks.clear();
        state_->chunks.push_back(std::move(chunk));
    }
    state_->queued.notify_one();
}

void MatchSession::run(std::stop_token stop, const std::shared_ptr<State>& state) {
    std::shared_ptr<const CatalogIndex> catalog;
    try {
        catalog = state->catalog();
    } catch (const MatchingError& error) {
        state->deliver(error);
        return;
    } catch (const std::exception&) {
        state->deliver(MatchingError(MatchingErrorCode::catalogInvalid));
        return;
    }
    if (!catalog || catalog->empty()) {
        state->deliver(MatchingError(MatchingErrorCode::catalogEmpty));
        return;
    }

    StreamingMatcher matcher(std::move(catalog), state->options);
    while (!stop.stop_requested()) {
        Chunk chunk;
        {
            std::unique_lock lock(state->mutex);
            // False only when a stop is requested and the queue is empty; a chunk already waiting
            // is still fed before the loop tests for the stop again.
            if (!state->queued.wait(lock, stop, [&] { return !state->chunks.empty(); })) return;
            // Moved out so that feeding runs without the lock and callers can queue meanwhile.
            chunk = std::move(state->chunks.front());
            state->chunks.pop_front();
        }
        try {
            if (auto verdict = matcher.feed(chunk.samples, chunk.sampleRate, chunk.sampleTime)) {
                if (verdict->mediaItem)
                    state->deliver(Match{{std::move(*verdict->mediaItem)}});
                else
                    state->deliver(std::nullopt);
                return;
            }
        } catch (const MatchingError& error) {
            state->deliver(error);
            return;
        }
    }
}

} // namespace platform
