/*
 * Turns a track-artist link into statement arguments and rebuilds one from a database row.
 */
#include "core/database/TrackArtist.h"

#include "core/database/Record.h"

namespace orvell {

platform::StatementArguments TrackArtist::databaseValues() const {
    return platform::makeStatementArguments(trackID, artistID);
}

TrackArtist TrackArtist::decode(const platform::Row& row) {
    using enum Columns;
    // The using-declaration makes the second arguments column enumerators, hiding the data members
    // of the same names.
    return TrackArtist{
        .trackID = decodeColumn<platform::UUID>(row, trackID),
        .artistID = decodeColumn<std::string>(row, artistID),
    };
}

} // namespace orvell
