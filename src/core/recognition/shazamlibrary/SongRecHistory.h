#pragma once

#include "core/recognition/shazamlibrary/ShazamLibrarySnapshot.h"
#include "core/recognition/shazamlibrary/SongRecDateParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvell {

// The recognitions in SongRec's history file ("song_history.csv"), as library entries.
//
// The file has a header row naming its columns in any order: "song_name" ("Artist - Title"),
// "album", "track_key" (Shazam's key; missing in files of SongRec before 0.3), "release_year"
// (kept as the release date when it is a year), "genre" and "recognition_date". Empty values count as absent.
// Values are cleaned as they are read: cut to maxFieldBytes, what is not UTF-8 becomes U+FFFD and
// control characters (NUL among them) are left out.
// An entry is identified by its track key and the date as written, or without a key by artist, title and
// date, so the same row imports once whatever the locale or time zone of later reads. A song listed in the
// favourites file ("favorites.csv", same columns) is liked.
//
// Each entry has a key that grows along the file: the recognition time in milliseconds, raised
// to one above the entry before when the clock went back (summer time ending, a corrected
// clock). SongRec appends in time order and rewrites the file whole, also when its history is
// cleared; keys from the time keep new entries above everything read before either way.
class SongRecHistory {
public:
    // Longer values are cut: no song name, album or genre is nearly this long.
    static constexpr std::size_t maxFieldBytes = 1024;

    struct Entry {
        std::int64_t key = 0;
        ShazamLibraryItem item;
    };

    // Throws ShazamLibrarySQLiteReader::ReadError (readFailed) when the history has rows but no
    // "song_name" or "recognition_date" column.
    static SongRecHistory parse(std::string_view history, std::string_view favourites,
                                const SongRecDateParser& dates);

    const std::vector<Entry>& entries() const { return entries_; }
    // Rows left out because their date could not be read or the file ended inside one.
    int unreadableRows() const { return unreadableRows_; }

    // The entries whose key is above `since` (all without it), with the largest key among them.
    ShazamLibrarySnapshot snapshot(std::optional<std::int64_t> since) const;

private:
    std::vector<Entry> entries_;
    int unreadableRows_ = 0;
};

} // namespace orvell
