#pragma once

#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/database/DatabaseCancellable.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/database/ValueObservation.h"

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

namespace orvell {

// The values of a database value observation, read one at a time by one consumer: the first when
// the consumer first asks, then each new distinct value after the commits that change it. Values
// wait in an unbounded buffer until read. The database must outlive the stream; use it from one
// thread at a time.
template <typename T>
class HistoryValueStream {
public:
    HistoryValueStream(platform::DatabaseQueue& queue, platform::ValueObservation<T> observation)
        : queue_(&queue), observation_(std::move(observation)), buffer_(std::make_shared<Buffer>()) {}

    // The next value, waiting for it. The first call starts the observation and computes the first
    // value on the calling thread. Throws the error of a failed computation, once; nullopt after
    // that and after finish(). A stop request ends the stream and throws CancellationError.
    std::optional<T> next(std::stop_token stop) {
        if (stop.stop_requested()) {
            finish();
            throw platform::CancellationError();
        }
        if (observation_) start();
        std::optional<Element> element;
        try {
            element = buffer_->next(stop);
        } catch (const platform::CancellationError&) {
            finish();
            throw;
        }
        if (!element) return std::nullopt;
        if (auto* error = std::get_if<std::exception_ptr>(&*element)) {
            finish();
            std::rethrow_exception(*error);
        }
        return std::get<T>(std::move(*element));
    }

    // Stops watching the database; values already buffered are still returned.
    void finish() {
        observation_.reset();
        observing_.cancel();
        buffer_->close();
    }

private:
    using Element = std::variant<T, std::exception_ptr>;
    using Buffer = platform::AsyncChannel<Element>;

    void start() {
        const auto observation = std::move(*observation_);
        observation_.reset();
        // Values go straight from the committing writer into the buffer; the consumer's thread
        // picks them up.
        observing_ = observation.start(
            *queue_, [buffer = buffer_](const T& value) { buffer->send(value); },
            [buffer = buffer_](std::exception_ptr error) {
                buffer->send(error);
                buffer->close();
            },
            platform::ObservationDelivery::immediate);
    }

    platform::DatabaseQueue* queue_;
    std::optional<platform::ValueObservation<T>> observation_;
    std::shared_ptr<Buffer> buffer_;
    // Last, so that the observation stops before the buffer goes.
    platform::DatabaseCancellable observing_;
};

} // namespace orvell
