/*
 * Runs the input bytes as XML through the appcast parser, the release mapper and the update choice
 * in turn.
 */
#include "fuzz/FuzzHarnesses.h"

#include "core/updates/SparkleReleaseMapper.h"
#include "core/updates/UpdatePolicyEngine.h"
#include "platform/updater/AppcastParser.h"

#include <string_view>
#include <vector>

namespace orvell::fuzz {

void appcast(Input input) {
    const std::string_view xml(reinterpret_cast<const char*>(input.data()), input.size());
    // Only AppcastError counts as refused input; an exception of another type leaves the harness
    // and shows as a failure.
    try {
        const auto feed =
            platform::AppcastParser::parse(xml, {.applicationVersion = "200", .systemVersion = "6.1.0"});
        std::vector<UpdateRelease> releases;
        for (const auto& item : feed.items)
            releases.push_back(SparkleReleaseMapper().map(item));
        UpdatePolicyEngine().select(releases, "200", {"beta"}, platform::Date{});
    } catch (const platform::AppcastError&) {
    }
}

} // namespace orvell::fuzz
