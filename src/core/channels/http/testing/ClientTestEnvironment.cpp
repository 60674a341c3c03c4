/*
 * Overrides the clock and date dependencies for as long as the object lives.
 */
#include "core/channels/http/testing/ClientTestEnvironment.h"

#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DateGenerator.h"

namespace orvell {

ClientTestEnvironment::ClientTestEnvironment()
    : scope_([this](platform::DependencyValues& values) {
          values.set<platform::ClockKey>(clock_);
          // Captures the shared date itself, not `this`: generators already handed out see later
          // setNow calls and may outlive the environment.
          values.set<platform::DateGeneratorKey>(
              platform::DateGenerator([now = now_] { return now->load(); }));
      }) {}

platform::Date ClientTestEnvironment::now() const {
    return now_->load();
}

void ClientTestEnvironment::setNow(platform::Date date) {
    now_->store(date);
}

} // namespace orvell
