/*
 * Flattens a listen or a track with its enrichments into one record, writes that record as CSV
 * cells or JSON, and reads the JSON back. Both ways of building a record end in one shared
 * function and differ in the identifier, the time and the source of the liked state that they pass
 * to it. The CSV header and row are separate lists matched by position, so a change to one needs
 * the same change in the other. An absent value becomes an empty cell in CSV and a left-out key in
 * JSON. Reading checks types strictly and reports a bad value as a nlohmann type error.
 */
#include "core/persistence/ExportableTrack.h"

#include "platform/foundation/DateTimeText.h"
#include "platform/foundation/StoredDate.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvell {

namespace {

using nlohmann::json;

// The order is the column order of the CSV. csvRow() lists its values by position in the same
// order, so a column added here needs its value at the same place there.
constexpr std::array<std::string_view, 15> fixedColumns{
    "id",           "shazamID",      "recognizedAt", "title",           "artist",
    "artworkURL",   "isrc",          "genres",       "explicitContent", "durationSeconds",
    "appleMusicID", "appleMusicURL", "releaseYear",  "albumTitle",      "isLiked",
};

// Each is appended to a channel type's raw value, as in "lastfm" + "URL" = "lastfmURL". The order
// must match that of the five cells csvRow() writes per type.
constexpr std::array<std::string_view, 5> enrichmentColumnSuffixes{"URL", "ID", "ReleaseYear", "AlbumTitle",
                                                                   "ArtworkURL"};

// Truncated toward zero; a duration that no 64-bit integer holds (infinite, not a number, huge)
// is left out rather than made up.
std::optional<std::int64_t> wholeSeconds(std::optional<double> duration) {
    if (!duration || !std::isfinite(*duration)) return std::nullopt;
    // Drops the fraction before the range check: 215.9 gives 215 and -3.7 gives -3.
    const double truncated = std::trunc(*duration);
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Converting a double outside the integer's range is undefined behaviour, so it is tested
    // first. The bounds differ because -2^63 fits and 2^63 does not. The largest 64-bit integer
    // has no exact double, hence the comparison with 2^63 itself.
    if (truncated < -limit || truncated >= limit) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

// The caller chooses the identifier and the time, as a listen and a track have different ones. The
// album title is looked up in the full enrichments, before the reduction to `channelTypes`, so it
// can come from a type that is not exported. The track's single genre becomes a list of one, or an
// empty list without a genre.
ExportableTrack exportRecord(const Track& track, const platform::UUID& id, platform::Date recognizedAt,
                             const EnrichmentsByType& enrichments, bool isLiked,
                             const std::vector<ChannelType>& channelTypes) {
    return ExportableTrack{
        .id = id,
        .shazamID = track.shazamID,
        .recognizedAt = recognizedAt,
        .title = track.title,
        .artist = track.artist,
        .artworkURL = track.artworkURL,
        .isrc = track.isrc,
        .genres = track.genre ? std::vector<std::string>{*track.genre} : std::vector<std::string>{},
        .explicitContent = std::nullopt,
        .durationSeconds = wholeSeconds(track.duration),
        .appleMusicID = track.appleMusicID,
        .appleMusicURL = track.appleMusicURL,
        .releaseYear = track.releaseYear(),
        .albumTitle = orvell::albumTitle(track, enrichments),
        .isLiked = isLiked,
        .enrichments = ExportableTrack::exportedEnrichments(enrichments, channelTypes),
    };
}

// An absent text and an empty one both give an empty cell, so the CSV cannot tell them apart.
std::string text(const std::optional<std::string>& value) {
    return value.value_or("");
}

template <class Integer>
std::string text(const std::optional<Integer>& value) {
    return value ? std::to_string(*value) : "";
}

std::string text(bool value) {
    return value ? "true" : "false";
}

// For an optional Boolean this non-template overload is preferred to the integer template above,
// which would write 1 and 0 instead of true and false.
std::string text(const std::optional<bool>& value) {
    return value ? text(*value) : "";
}

// The separator goes between entries only: "Pop" and "Rock" with "; " give "Pop; Rock", one entry
// stands alone and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0) result += separator;
        result += texts[index];
    }
    return result;
}

template <class T>
void putIfPresent(json& object, const char* key, const std::optional<T>& value) {
    // The test must come first, because operator[] on a JSON object creates the key it is given.
    if (value) object[key] = *value;
}

// 302 is the number nlohmann gives its own wrong-type errors, so a caller handles these like the
// library's. Being noreturn, it can end a function that must otherwise return a value.
[[noreturn]] void throwTypeError(const json& value, const std::string& what) {
    throw json::type_error::create(302, what, &value);
}

// Stricter than nlohmann's own conversion, which turns Booleans and fractions into integers and
// wraps what does not fit.
template <class Integer>
Integer readInteger(const json& value) {
    // Unsigned is tested first because is_number_integer() is also true for unsigned numbers, and
    // one above the signed 64-bit range would be misread as signed. A number that does not fit
    // leaves its branch and reaches the throw below, as do fractions and Booleans, which enter
    // neither.
    if (value.is_number_unsigned()) {
        if (const auto number = value.get<std::uint64_t>(); std::in_range<Integer>(number))
            return static_cast<Integer>(number);
    } else if (value.is_number_integer()) {
        if (const auto number = value.get<std::int64_t>(); std::in_range<Integer>(number))
            return static_cast<Integer>(number);
    }
    throwTypeError(value, std::string("type must be an integer in range, but is ") + value.dump());
}

template <class T>
T readValue(const json& value) {
    // These two types get the strict reader. A field of another integer type would fall to
    // nlohmann's lenient conversion unless it is added here.
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int64_t>) {
        return readInteger<T>(value);
    } else {
        return value.get<T>();
    }
}

template <class T>
std::optional<T> readOptional(const json& object, const char* key) {
    const auto found = object.find(key);
    // A missing key and a null are both absent, but a present value of the wrong type throws in
    // readValue() instead of being dropped.
    if (found == object.end() || found->is_null()) return std::nullopt;
    return readValue<T>(*found);
}

platform::UUID readUUID(const json& value) {
    // get() itself throws when the value is not a text; a text that does not parse is turned into
    // the same kind of error.
    const auto parsed = platform::UUID::parse(value.get<std::string>());
    if (!parsed) throwTypeError(value, "id is not a UUID");
    return *parsed;
}

platform::Date readInternetDateTime(const json& value) {
    const auto textValue = value.get<std::string>();
    const auto parsed = platform::parseDateTimePrefix(textValue, 'T');
    // The parser reads a prefix, so what follows is checked here: 19 characters down to the
    // seconds plus the Z make 20. A fraction such as ".5" gives 22 and a missing zone 19. The
    // length is tested before back(), which is undefined on an empty text.
    if (!parsed || textValue.size() != 20 || textValue.back() != 'Z')
        throwTypeError(value, "recognizedAt is not an internet date-time");
    return *parsed;
}

void requireObject(const json& value) {
    // find() on a JSON value that is not an object finds nothing, so without this check an
    // enrichment given as a number or array would read as one with every field absent.
    if (!value.is_object())
        throwTypeError(value, std::string("type must be object, but is ") + value.type_name());
}

} // namespace

// The exported `id` is the service's externalID, not the row's trackID. The service itself is
// named by the key under which the entry is stored.
ServiceEnrichmentExport ServiceEnrichmentExport::from(const ServiceEnrichment& enrichment) {
    return {.url = enrichment.url,
            .id = enrichment.externalID,
            .releaseYear = enrichment.releaseYear,
            .albumTitle = enrichment.albumTitle,
            .artworkURL = enrichment.artworkURL};
}

// Two listens to the same track give two records that share the track's data but have their own
// identifiers and times.
ExportableTrack ExportableTrack::from(const TrackWithContext& listen,
                                      const std::vector<ChannelType>& channelTypes) {
    return exportRecord(listen.track, listen.listen.id, listen.listen.recognizedAt, listen.enrichments,
                        listen.isLiked(), channelTypes);
}

ExportableTrack ExportableTrack::from(const TrackWithEnrichments& track,
                                      const std::vector<ChannelType>& channelTypes) {
    return exportRecord(track.track, track.track.id, track.track.firstHeardAt, track.enrichments,
                        track.isLiked(), channelTypes);
}

std::map<std::string, ServiceEnrichmentExport>
ExportableTrack::exportedEnrichments(const EnrichmentsByType& enrichments,
                                     const std::vector<ChannelType>& channelTypes) {
    std::map<std::string, ServiceEnrichmentExport> exported;
    // Goes through the requested types rather than the stored rows, so unlisted rows stay out. A
    // type listed twice just assigns its entry again. The map orders the result by raw value, not
    // by the list.
    for (const auto type : channelTypes) {
        if (const auto found = enrichments.find(type); found != enrichments.end())
            exported.insert_or_assign(std::string(rawValue(type)),
                                      ServiceEnrichmentExport::from(found->second));
    }
    return exported;
}

std::vector<std::string> ExportableTrack::csvHeader(const std::vector<ChannelType>& channelTypes) {
    std::vector<std::string> header(fixedColumns.begin(), fixedColumns.end());
    // Types form the outer loop, so the five columns of one type stay together: three types give
    // 15 + 3 * 5 = 30 columns.
    for (const auto type : channelTypes) {
        for (const auto suffix : enrichmentColumnSuffixes)
            header.push_back(std::string(rawValue(type)) + std::string(suffix));
    }
    return header;
}

// Expects the same types in the same order as csvHeader(). A type that was not listed when the
// record was built has no entry here and gives empty cells.
std::vector<std::string> ExportableTrack::csvRow(const std::vector<ChannelType>& channelTypes) const {
    std::vector<std::string> row{
        id.toString(),
        text(shazamID),
        internetDateTime(recognizedAt),
        text(title),
        text(artist),
        text(artworkURL),
        text(isrc),
        joined(genres, "; "),
        text(explicitContent),
        text(durationSeconds),
        text(appleMusicID),
        text(appleMusicURL),
        text(releaseYear),
        text(albumTitle),
        text(isLiked),
    };
    for (const auto type : channelTypes) {
        const auto found = enrichments.find(std::string(rawValue(type)));
        const auto entry = found != enrichments.end() ? found->second : ServiceEnrichmentExport{};
        // The elements of an initializer list are const, so each is first copied into `cell`, and
        // that copy can then be moved.
        for (auto cell : {text(entry.url), text(entry.id), text(entry.releaseYear), text(entry.albumTitle),
                          text(entry.artworkURL)})
            row.push_back(std::move(cell));
    }
    return row;
}

std::string internetDateTime(platform::Date date) {
    auto stored = platform::StoredDate::format(date);
    // Cuts the text after the seconds without rounding: 12:34:56.789 stays 12:34:56. Index 10,
    // just past the ten characters of the date, is the separator to replace.
    stored.resize(19);
    stored[10] = 'T';
    return stored + "Z";
}

void to_json(json& object, const ServiceEnrichmentExport& enrichment) {
    // Makes an enrichment without data {} rather than null, which from_json() would reject as not
    // an object.
    object = json::object();
    putIfPresent(object, "url", enrichment.url);
    putIfPresent(object, "id", enrichment.id);
    putIfPresent(object, "releaseYear", enrichment.releaseYear);
    putIfPresent(object, "albumTitle", enrichment.albumTitle);
    putIfPresent(object, "artworkURL", enrichment.artworkURL);
}

void from_json(const json& object, ServiceEnrichmentExport& enrichment) {
    requireObject(object);
    enrichment = {.url = readOptional<std::string>(object, "url"),
                  .id = readOptional<std::string>(object, "id"),
                  .releaseYear = readOptional<int>(object, "releaseYear"),
                  .albumTitle = readOptional<std::string>(object, "albumTitle"),
                  .artworkURL = readOptional<std::string>(object, "artworkURL")};
}

void to_json(json& object, const ExportableTrack& track) {
    object = json::object();
    object["id"] = track.id.toString();
    putIfPresent(object, "shazamID", track.shazamID);
    object["recognizedAt"] = internetDateTime(track.recognizedAt);
    putIfPresent(object, "title", track.title);
    putIfPresent(object, "artist", track.artist);
    putIfPresent(object, "artworkURL", track.artworkURL);
    putIfPresent(object, "isrc", track.isrc);
    // Written even when empty, since reading requires the key; the same holds for the enrichments
    // below.
    object["genres"] = track.genres;
    putIfPresent(object, "explicitContent", track.explicitContent);
    putIfPresent(object, "durationSeconds", track.durationSeconds);
    putIfPresent(object, "appleMusicID", track.appleMusicID);
    putIfPresent(object, "appleMusicURL", track.appleMusicURL);
    putIfPresent(object, "releaseYear", track.releaseYear);
    putIfPresent(object, "albumTitle", track.albumTitle);
    object["isLiked"] = track.isLiked;
    object["enrichments"] = track.enrichments;
}

void from_json(const json& object, ExportableTrack& track) {
    requireObject(object);
    // at() throws on a missing key, whereas operator[] on a const object would be undefined there.
    const auto& enrichments = object.at("enrichments");
    requireObject(enrichments);
    // The whole record is built before the assignment, so a value that throws on the way leaves
    // `track` unchanged.
    track = {
        .id = readUUID(object.at("id")),
        .shazamID = readOptional<std::string>(object, "shazamID"),
        .recognizedAt = readInternetDateTime(object.at("recognizedAt")),
        .title = readOptional<std::string>(object, "title"),
        .artist = readOptional<std::string>(object, "artist"),
        .artworkURL = readOptional<std::string>(object, "artworkURL"),
        .isrc = readOptional<std::string>(object, "isrc"),
        .genres = object.at("genres").get<std::vector<std::string>>(),
        .explicitContent = readOptional<bool>(object, "explicitContent"),
        .durationSeconds = readOptional<std::int64_t>(object, "durationSeconds"),
        .appleMusicID = readOptional<std::string>(object, "appleMusicID"),
        .appleMusicURL = readOptional<std::string>(object, "appleMusicURL"),
        .releaseYear = readOptional<int>(object, "releaseYear"),
        .albumTitle = readOptional<std::string>(object, "albumTitle"),
        .isLiked = object.at("isLiked").get<bool>(),
        .enrichments = enrichments.get<std::map<std::string, ServiceEnrichmentExport>>(),
    };
}

} // namespace orvell
