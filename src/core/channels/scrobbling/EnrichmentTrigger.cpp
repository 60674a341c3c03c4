/*
 * Supplies the two default values of the enrichment trigger. Each fills both functions, so a call
 * made before a real trigger is set ends in a report that names the function, not in the
 * std::bad_function_call of an empty std::function.
 */
#include "core/channels/scrobbling/EnrichmentTrigger.h"

#include "platform/dependencies/Unimplemented.h"
#include "platform/issuereporting/IssueReporting.h"

namespace orvell {

EnrichmentTrigger EnrichmentTriggerKey::liveValue() {
    return {.enrichImmediately =
                [](const platform::UUID&, ChannelType) {
                    platform::reportIssue("EnrichmentTrigger.enrichImmediately has no live value");
                },
            .enrichImmediatelyAndWait =
                [](const platform::UUID&, ChannelType, std::stop_token) {
                    // Returns straight after the report, so a caller that waits for the lookup
                    // goes on with no outcome recorded.
                    platform::reportIssue("EnrichmentTrigger.enrichImmediatelyAndWait has no live value");
                }};
}

EnrichmentTrigger EnrichmentTriggerKey::testValue() {
    return {.enrichImmediately =
                [](const platform::UUID&, ChannelType) {
                    platform::reportUnimplemented("EnrichmentTrigger.enrichImmediately");
                },
            .enrichImmediatelyAndWait =
                [](const platform::UUID&, ChannelType, std::stop_token) {
                    platform::reportUnimplemented("EnrichmentTrigger.enrichImmediatelyAndWait");
                }};
}

} // namespace orvell
