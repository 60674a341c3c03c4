/*
 * Runs posted jobs in a loop on one worker thread, which takes them from a channel until the
 * channel yields none; sync is built on post.
 */
#include "core/services/ServiceQueue.h"

#include <exception>
#include <future>
#include <utility>

namespace orvell {

ServiceQueue::ServiceQueue()
    : worker_([this](std::stop_token stop) {
          while (auto job = jobs_.next(stop)) {
              (*job)(stop);
          }
      }) {}

ServiceQueue::~ServiceQueue() {
    jobs_.close();
    worker_.cancel();
    worker_.join();
}

void ServiceQueue::post(Job job) {
    jobs_.send(std::move(job));
}

void ServiceQueue::sync(Job job) {
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference works because finished.get() keeps both objects alive until the job
    // has run.
    post([&job, &done](std::stop_token stop) {
        try {
            job(std::move(stop));
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

} // namespace orvell
