/*
 * Hands jobs through a queue to one worker task, which runs them until it is told to stop.
 */
#include "core/channels/registry/PendingEntryWriter.h"

#include <utility>

namespace orvell {

PendingEntryWriter::PendingEntryWriter()
    : worker_([this](std::stop_token stop) {
          // The stop token reaches only the wait for the next job, so a running job is not
          // interrupted.
          while (auto job = jobs_.next(stop))
              (*job)();
      }) {}

void PendingEntryWriter::enqueue(std::function<void()> job) {
    jobs_.send(std::move(job));
}

PendingEntryWriterKey::Value PendingEntryWriterKey::liveValue() {
    return std::make_shared<PendingEntryWriter>();
}

PendingEntryWriterKey::Value PendingEntryWriterKey::testValue() {
    return std::make_shared<PendingEntryWriter>();
}

} // namespace orvell
