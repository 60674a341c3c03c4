#pragma once

#include "core/database/TrackWithContext.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace orvell {

// A listen of "Teardrop" by Massive Attack, recognised at 1 700 000 000.75 s after 1970, with no
// album, length, ISRC or enrichment unless a test adds them.
TrackWithContext sampleListen();

// "[<listen identifier>] " of sampleListen(), as the channels' lines about it begin.
std::string sampleListenPrefix();

ServiceEnrichment sampleEnrichment(ChannelType service, std::optional<std::string> url,
                                   std::optional<std::string> albumTitle,
                                   ServiceEnrichmentStatus status = ServiceEnrichmentStatus::completed);

TrackWithContext withEnrichments(TrackWithContext listen,
                                 std::initializer_list<ServiceEnrichment> enrichments);

} // namespace orvell
