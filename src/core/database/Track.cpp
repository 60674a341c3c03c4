/*
 * Converts tracks to and from database rows and derives a release year from the stored date text.
 * The year is computed on each call and never stored.
 */
#include "core/database/Track.h"

#include "core/database/Record.h"

#include <charconv>

namespace orvell {

std::optional<int> Track::releaseYear() const {
    if (!firstReleaseDate) return std::nullopt;
    // Shorter text is taken whole, so "1998-04-20" and "1998" both leave "1998".
    std::string_view text = std::string_view(*firstReleaseDate).substr(0, 4);
    // from_chars takes a minus sign but no plus sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this, "+-12" would lose its plus sign and then be read as -12.
        if (text.starts_with('-')) return std::nullopt;
    }
    int year = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
    // The whole text must be consumed: for "98-0" parsing stops at the minus sign after 98, so the
    // result is nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return year;
}

// Keep this in the order of Columns, since values and column names are paired by position.
platform::StatementArguments Track::databaseValues() const {
    return platform::makeStatementArguments(id, shazamID, isrc, title, artist, genre, artworkURL,
                                            appleMusicID, appleMusicURL, duration, albumTitle,
                                            firstReleaseDate, baselineEnrichedAt, firstHeardAt);
}

Track Track::decode(const platform::Row& row) {
    using enum Columns;
    // Optional fields decode as std::optional, so an absent value stays distinct from an empty
    // text or zero.
    return Track{
        .id = decodeColumn<platform::UUID>(row, id),
        .shazamID = decodeColumn<std::optional<std::string>>(row, shazamID),
        .isrc = decodeColumn<std::optional<std::string>>(row, isrc),
        .title = decodeColumn<std::string>(row, title),
        .artist = decodeColumn<std::string>(row, artist),
        .genre = decodeColumn<std::optional<std::string>>(row, genre),
        .artworkURL = decodeColumn<std::optional<std::string>>(row, artworkURL),
        .appleMusicID = decodeColumn<std::optional<std::string>>(row, appleMusicID),
        .appleMusicURL = decodeColumn<std::optional<std::string>>(row, appleMusicURL),
        .duration = decodeColumn<std::optional<double>>(row, duration),
        .albumTitle = decodeColumn<std::optional<std::string>>(row, albumTitle),
        .firstReleaseDate = decodeColumn<std::optional<std::string>>(row, firstReleaseDate),
        .baselineEnrichedAt = decodeColumn<std::optional<platform::Date>>(row, baselineEnrichedAt),
        .firstHeardAt = decodeColumn<platform::Date>(row, firstHeardAt),
    };
}

} // namespace orvell
