/*
 * Converts an enrichment to statement arguments for writing and builds one from a row when
 * reading. Both directions must cover the same twelve columns, or a field is lost on the way.
 */
#include "core/database/ServiceEnrichment.h"

#include "core/database/Record.h"

namespace orvell {

// The values follow the order of Columns, because they are matched to column names by position;
// swapping two of them would store each under the other's name.
platform::StatementArguments ServiceEnrichment::databaseValues() const {
    return platform::makeStatementArguments(trackID, channelID, status, url, externalID, releaseYear,
                                            albumTitle, artworkURL, attempts, lastAttemptAt, createdAt,
                                            updatedAt);
}

ServiceEnrichment ServiceEnrichment::decode(const platform::Row& row) {
    using enum Columns;
    // Columns are looked up by enumerator, so order matters less here than in databaseValues. An
    // unknown status or channel text makes the read fail.
    return ServiceEnrichment{
        .trackID = decodeColumn<platform::UUID>(row, trackID),
        .channelID = decodeColumn<ChannelType>(row, channelID),
        .status = decodeColumn<ServiceEnrichmentStatus>(row, status),
        .url = decodeColumn<std::optional<std::string>>(row, url),
        .externalID = decodeColumn<std::optional<std::string>>(row, externalID),
        .releaseYear = decodeColumn<std::optional<int>>(row, releaseYear),
        .albumTitle = decodeColumn<std::optional<std::string>>(row, albumTitle),
        .artworkURL = decodeColumn<std::optional<std::string>>(row, artworkURL),
        .attempts = decodeColumn<int>(row, attempts),
        .lastAttemptAt = decodeColumn<std::optional<platform::Date>>(row, lastAttemptAt),
        .createdAt = decodeColumn<platform::Date>(row, createdAt),
        .updatedAt = decodeColumn<platform::Date>(row, updatedAt),
    };
}

} // namespace orvell
