#pragma once

#include "core/database/RawValue.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// One recognised song; a row of "tracks".
struct Track {
    enum class Columns {
        id,
        shazamID,
        isrc,
        title,
        artist,
        genre,
        artworkURL,
        appleMusicID,
        appleMusicURL,
        duration,
        albumTitle,
        firstReleaseDate,
        baselineEnrichedAt,
        firstHeardAt,
    };
    static constexpr std::string_view databaseTableName = "tracks";
    static constexpr std::array primaryKey{Columns::id};

    platform::UUID id{};
    // Unique among tracks when present.
    std::optional<std::string> shazamID{};
    std::optional<std::string> isrc{};
    std::string title{};
    // The artist as one display text.
    std::string artist{};
    std::optional<std::string> genre{};
    std::optional<std::string> artworkURL{};
    std::optional<std::string> appleMusicID{};
    std::optional<std::string> appleMusicURL{};
    // Seconds.
    std::optional<double> duration{};
    std::optional<std::string> albumTitle{};
    // Normally "yyyy-MM-dd", but services give what they have, sometimes only a year.
    std::optional<std::string> firstReleaseDate{};
    // Absent until the baseline catalogue enrichment has completed for the track.
    std::optional<platform::Date> baselineEnrichedAt{};
    platform::Date firstHeardAt{};

    // The year that begins the first release date: its first four characters (all of it when
    // shorter) read as a decimal integer with an optional sign; nullopt when they are not one.
    std::optional<int> releaseYear() const;

    platform::StatementArguments databaseValues() const;
    static Track decode(const platform::Row& row);

    friend bool operator==(const Track&, const Track&) = default;
};

template <>
struct RawValues<Track::Columns> {
    using enum Track::Columns;
    static constexpr std::array<std::pair<Track::Columns, std::string_view>, 14> cases{{
        {id, "id"},
        {shazamID, "shazam_id"},
        {isrc, "isrc"},
        {title, "title"},
        {artist, "artist"},
        {genre, "genre"},
        {artworkURL, "artwork_url"},
        {appleMusicID, "apple_music_id"},
        {appleMusicURL, "apple_music_url"},
        {duration, "duration"},
        {albumTitle, "album_title"},
        {firstReleaseDate, "first_release_date"},
        {baselineEnrichedAt, "baseline_enriched_at"},
        {firstHeardAt, "first_heard_at"},
    }};
};

} // namespace orvell
