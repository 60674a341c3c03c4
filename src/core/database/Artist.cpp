/*
 * Converts an artist to statement arguments, in the order of the Columns enumerators, and back
 * from a row, where each field is read by its column.
 */
#include "core/database/Artist.h"

#include "core/database/Record.h"

namespace orvell {

platform::StatementArguments Artist::databaseValues() const {
    return platform::makeStatementArguments(artistID, name);
}

Artist Artist::decode(const platform::Row& row) {
    using enum Columns;
    return Artist{
        .artistID = decodeColumn<std::string>(row, artistID),
        .name = decodeColumn<std::string>(row, name),
    };
}

} // namespace orvell
