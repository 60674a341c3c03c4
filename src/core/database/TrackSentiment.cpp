/*
 * Converts a like to the statement arguments of its row and back from a fetched row, listing the
 * fields in the same order as the column enumerators.
 */
#include "core/database/TrackSentiment.h"

#include "core/database/Record.h"

namespace orvell {

platform::StatementArguments TrackSentiment::databaseValues() const {
    return platform::makeStatementArguments(trackID, sentiment, setAt);
}

TrackSentiment TrackSentiment::decode(const platform::Row& row) {
    using enum Columns;
    return TrackSentiment{
        .trackID = decodeColumn<platform::UUID>(row, trackID),
        .sentiment = decodeColumn<SentimentValue>(row, sentiment),
        .setAt = decodeColumn<platform::Date>(row, setAt),
    };
}

} // namespace orvell
