#include "core/recognition/shazamlibrary/SongRecHistory.h"

#include "core/recognition/shazamlibrary/CsvRecords.h"
#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "platform/foundation/ControlCharacters.h"
#include "plintha/strings/UnicodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace orvell {

namespace {

using ReadError = ShazamLibrarySQLiteReader::ReadError;

constexpr std::string_view songNameColumn = "song_name";
constexpr std::string_view albumColumn = "album";
constexpr std::string_view trackKeyColumn = "track_key";
constexpr std::string_view releaseYearColumn = "release_year";
constexpr std::string_view genreColumn = "genre";
constexpr std::string_view dateColumn = "recognition_date";
constexpr std::string_view artistTitleSeparator = " - ";

// The field as text fit for the history: cut to the size limit at a character boundary, with
// U+FFFD for what is not UTF-8 and without control characters.
std::string cleaned(std::string_view field) {
    if (field.size() > SongRecHistory::maxFieldBytes) {
        auto end = SongRecHistory::maxFieldBytes;
        const auto continues = [&](std::size_t at) {
            return (static_cast<unsigned char>(field[at]) & 0xC0) == 0x80;
        };
        while (end > 0 && continues(end))
            --end;
        field = field.substr(0, end);
    }
    if (plintha::isValidUTF8(field)) return platform::withoutControlCharacters(field);
    return platform::withoutControlCharacters(plintha::utf8Text(plintha::unicodeText(field)));
}

// A CSV file's rows read through its header, so that the columns may come in any order.
class Table {
public:
    explicit Table(std::string_view text) : csv_(CsvRecords::parse(text)) {
        if (csv_.records.empty()) return;
        const auto& header = csv_.records.front();
        for (std::size_t index = 0; index < header.size(); ++index)
            columns_.emplace(header[index], index);
    }

    bool hasColumn(std::string_view name) const { return columns_.contains(std::string(name)); }
    std::size_t rowCount() const { return csv_.records.empty() ? 0 : csv_.records.size() - 1; }
    bool endsInsideQuotes() const { return csv_.endsInsideQuotes; }

    // Empty and missing values are both absent.
    std::optional<std::string> value(std::size_t row, std::string_view column) const {
        const auto found = columns_.find(std::string(column));
        if (found == columns_.end()) return std::nullopt;
        const auto& record = csv_.records[row + 1];
        if (found->second >= record.size()) return std::nullopt;
        auto text = cleaned(record[found->second]);
        if (text.empty()) return std::nullopt;
        return text;
    }

private:
    CsvRecords csv_;
    std::map<std::string, std::size_t, std::less<>> columns_;
};

struct ArtistAndTitle {
    std::optional<std::string> artist;
    std::optional<std::string> title;
};

ArtistAndTitle splitSongName(const std::optional<std::string>& songName) {
    if (!songName) return {};
    const auto separator = songName->find(artistTitleSeparator);
    if (separator == std::string::npos) return {.artist = std::nullopt, .title = songName};
    auto part = [](std::string text) { return text.empty() ? std::nullopt : std::optional(std::move(text)); };
    return {.artist = part(songName->substr(0, separator)),
            .title = part(songName->substr(separator + artistTitleSeparator.size()))};
}

// The track key, and the song's name for songs listed without one.
struct Favourites {
    std::set<std::string> trackKeys;
    std::set<std::string> songNames;

    explicit Favourites(std::string_view text) {
        const Table table(text);
        for (std::size_t row = 0; row < table.rowCount(); ++row) {
            if (auto key = table.value(row, trackKeyColumn)) trackKeys.insert(std::move(*key));
            if (auto name = table.value(row, songNameColumn)) songNames.insert(std::move(*name));
        }
    }

    bool contains(const std::optional<std::string>& trackKey,
                  const std::optional<std::string>& songName) const {
        return (trackKey && trackKeys.contains(*trackKey)) || (songName && songNames.contains(*songName));
    }
};

std::string recognitionID(const std::optional<std::string>& trackKey, const ArtistAndTitle& song,
                          const std::string& dateText) {
    if (trackKey) return fmt::format("songrec:{}@{}", *trackKey, dateText);
    // The artist's length keeps "a - b - c" apart from the same text split elsewhere.
    const auto artist = song.artist.value_or("");
    return fmt::format("songrec:{}|{}:{}|{}", dateText, artist.size(), artist, song.title.value_or(""));
}

// Four digits, or nothing.
std::optional<std::string> releaseYear(std::optional<std::string> text) {
    if (!text || text->size() != 4 ||
        !std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text;
}

std::int64_t milliseconds(platform::Date date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

} // namespace

SongRecHistory SongRecHistory::parse(std::string_view history, std::string_view favouritesText,
                                     const SongRecDateParser& dates) {
    const Table table(history);
    SongRecHistory result;
    if (table.endsInsideQuotes()) ++result.unreadableRows_;
    if (table.rowCount() == 0) return result;
    std::vector<std::string> missing;
    for (const auto column : {songNameColumn, dateColumn}) {
        if (!table.hasColumn(column)) missing.emplace_back(column);
    }
    if (!missing.empty()) {
        throw ReadError(ReadError::ReadFailed{
            fmt::format("the SongRec history has no {} column", fmt::join(missing, ", "))});
    }
    const Favourites favourites(favouritesText);
    std::optional<std::int64_t> previousKey;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        const auto dateText = table.value(row, dateColumn);
        const auto date = dateText ? dates.parse(*dateText) : std::nullopt;
        if (!date) {
            ++result.unreadableRows_;
            continue;
        }
        const auto trackKey = table.value(row, trackKeyColumn);
        const auto songName = table.value(row, songNameColumn);
        auto song = splitSongName(songName);
        auto identifier = recognitionID(trackKey, song, *dateText);
        const auto key = previousKey ? std::max(milliseconds(*date), *previousKey + 1) : milliseconds(*date);
        previousKey = key;
        result.entries_.push_back({
            .key = key,
            .item =
                {
                    .recognitionID = std::move(identifier),
                    .shazamID = trackKey,
                    .title = std::move(song.title),
                    .artist = std::move(song.artist),
                    .albumTitle = table.value(row, albumColumn),
                    .firstReleaseDate = releaseYear(table.value(row, releaseYearColumn)),
                    .genre = table.value(row, genreColumn),
                    .creationDate = *date,
                    .liked = favourites.contains(trackKey, songName),
                },
        });
    }
    return result;
}

ShazamLibrarySnapshot SongRecHistory::snapshot(std::optional<std::int64_t> since) const {
    ShazamLibrarySnapshot snapshot;
    for (const auto& entry : entries_) {
        if (since && entry.key <= *since) continue;
        snapshot.items.push_back(entry.item);
        snapshot.maxPK = entry.key;
    }
    return snapshot;
}

} // namespace orvell
