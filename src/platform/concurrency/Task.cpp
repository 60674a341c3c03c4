/*
 * Runs a body on a std::jthread behind a catch-all, because an exception leaving a thread function
 * ends the whole program.
 */
#include "platform/concurrency/Task.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/issuereporting/IssueReporting.h"

#include <exception>
#include <string>

namespace platform {

Task::Task(Body body)
    : thread_([body = std::move(body)](std::stop_token stop) {
          // CancellationError derives from std::exception, so its handler has to come first or
          // cancelled tasks would be reported.
          try {
              body(std::move(stop));
          } catch (const CancellationError&) {
          } catch (const std::exception& error) {
              reportIssue(std::string("Task ended with an uncaught error: ") + error.what());
          } catch (...) {
              reportIssue("Task ended with an uncaught error");
          }
      }) {}

void Task::cancel() {
    thread_.request_stop();
}

void Task::join() {
    // Joining a thread that is not joinable would throw.
    if (thread_.joinable()) thread_.join();
}

} // namespace platform
