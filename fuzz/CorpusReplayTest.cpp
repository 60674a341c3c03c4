/*
 * Replays the stored corpus as ordinary parameterized tests, one per entry of harnesses(), with
 * each file read whole and handed to that harness.
 */
#include "fuzz/FuzzHarnesses.h"

#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvell::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class CorpusReplayTest : public testing::TestWithParam<Harness> {};

// Every input a fuzzer kept, crashes it once found included, runs through its harness without a
// crash or sanitizer report.
TEST_P(CorpusReplayTest, EveryInputRunsThrough) {
    // The harness name doubles as the folder name; if the folder is missing, directory_iterator
    // throws and the test fails.
    const auto folder = fs::path(ORVELL_FUZZ_CORPUS) / GetParam().name;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder))
        inputs.push_back(entry.path());
    // Directory iteration has no specified order, so sorting keeps runs comparable.
    std::sort(inputs.begin(), inputs.end());
    // Without this check an empty folder would pass with nothing run.
    EXPECT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        platform::ScopedCapturingSystemLog log;
        const auto bytes = contentsOf(input);
        GetParam().run(bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, CorpusReplayTest, testing::ValuesIn(harnesses()),
                         [](const testing::TestParamInfo<Harness>& info) {
                             // Test names may not contain dashes, so "settings-json" becomes
                             // "settings_json".
                             auto name = std::string(info.param.name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace orvell::fuzz
