// The entry points of one libFuzzer executable; ORVELL_FUZZ_HARNESS names its harness.
#include "fuzz/FuzzHarnesses.h"

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/issuereporting/IssueReporting.h"
#include "platform/log/SystemLog.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Millions of runs must neither fill the journal nor grow a captured log.
class DiscardingSystemLog final : public platform::SystemLog {
public:
    void write(platform::SystemLogLevel, std::string_view, std::string_view, std::string_view) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::MainQueue::setShared(std::make_shared<platform::ManualMainQueue>());
    platform::setDependencyContext(platform::DependencyContext::test);
    // A harness that reaches a client it did not set up is itself wrong: stop at once.
    platform::setIssueReporter([](std::string_view message) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        std::abort();
    });
    platform::SystemLog::setShared(std::make_shared<DiscardingSystemLog>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ORVELL_FUZZ_HARNESS(orvell::fuzz::Input(data, size));
    return 0;
}
