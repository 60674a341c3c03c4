/*
 * Converts a ListenEvent to statement arguments and back from a row, using the column names that
 * the header maps to Columns.
 */
#include "core/database/ListenEvent.h"

#include "core/database/Record.h"

namespace orvell {

// The values follow the order of the Columns enumerators; a column added there needs its value at
// the same position here.
platform::StatementArguments ListenEvent::databaseValues() const {
    return platform::makeStatementArguments(id, trackID, recognizedAt, source, sourceRecognitionID);
}

ListenEvent ListenEvent::decode(const platform::Row& row) {
    using enum Columns;
    return ListenEvent{
        .id = decodeColumn<platform::UUID>(row, id),
        .trackID = decodeColumn<platform::UUID>(row, trackID),
        .recognizedAt = decodeColumn<platform::Date>(row, recognizedAt),
        .source = decodeColumn<ListenSource>(row, source),
        .sourceRecognitionID = decodeColumn<std::optional<std::string>>(row, sourceRecognitionID),
    };
}

} // namespace orvell
