/*
 * Turns a publication into SQL arguments and back. Writing is positional and reading goes by
 * column, so a new field needs adding in both methods.
 */
#include "core/database/ChannelPublication.h"

#include "core/database/Record.h"

namespace orvell {

// The arguments carry no names: their order is that of Columns.
platform::StatementArguments ChannelPublication::databaseValues() const {
    return platform::makeStatementArguments(id, listenID, channelID, publishedAt, externalID,
                                            externalMetadata);
}

ChannelPublication ChannelPublication::decode(const platform::Row& row) {
    using enum Columns;
    // Inside this function the bare names are enumerators, not the fields they initialise.
    return ChannelPublication{
        .id = decodeColumn<platform::UUID>(row, id),
        .listenID = decodeColumn<platform::UUID>(row, listenID),
        .channelID = decodeColumn<ChannelInstanceID>(row, channelID),
        .publishedAt = decodeColumn<platform::Date>(row, publishedAt),
        .externalID = decodeColumn<std::optional<std::string>>(row, externalID),
        .externalMetadata = decodeColumn<std::optional<std::string>>(row, externalMetadata),
    };
}

} // namespace orvell
