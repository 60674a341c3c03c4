#include "core/widget/NowPlayingWidgetData.h"

#include "platform/foundation/Base64.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace orvell {

namespace {

// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double referenceDateOffset = 978'307'200.0;

double secondsSinceReferenceDate(platform::Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count() - referenceDateOffset;
}

// A Date holds about ±9.2e9 s around 1970; a time must fit with room for the intervals that the
// timeline adds to it.
constexpr double largestUnixSeconds = 9.0e9;

// A double keeps about a tenth of a microsecond here, so the time is rounded to whole
// microseconds: the same listen then reads back equal to its stored time. A time the clock
// cannot hold is none.
std::optional<platform::Date> dateFromReferenceSeconds(double seconds) {
    const double unixSeconds = seconds + referenceDateOffset;
    if (!(std::abs(unixSeconds) < largestUnixSeconds)) return std::nullopt;
    return platform::Date(
        std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(unixSeconds)));
}

} // namespace

std::vector<std::uint8_t> NowPlayingWidgetData::encoded() const {
    nlohmann::json json{{"title", title},
                        {"artist", artist},
                        {"recognizedAt", secondsSinceReferenceDate(recognizedAt)},
                        {"trackID", trackID.toString()}};
    if (artworkData) json["artworkData"] = platform::base64Encoded(*artworkData);
    if (releaseYear) json["releaseYear"] = *releaseYear;
    if (albumTitle) json["albumTitle"] = *albumTitle;
    const auto text = json.dump();
    return {text.begin(), text.end()};
}

std::optional<NowPlayingWidgetData> NowPlayingWidgetData::decoded(std::span<const std::uint8_t> data) {
    const auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        NowPlayingWidgetData record;
        record.title = json.at("title").get<std::string>();
        record.artist = json.at("artist").get<std::string>();
        const auto recognizedAt = json.at("recognizedAt");
        if (!recognizedAt.is_number()) return std::nullopt;
        const auto date = dateFromReferenceSeconds(recognizedAt.get<double>());
        if (!date) return std::nullopt;
        record.recognizedAt = *date;
        const auto trackID = platform::UUID::parse(json.at("trackID").get<std::string>());
        if (!trackID) return std::nullopt;
        record.trackID = *trackID;
        // A key that holds null counts as absent.
        const auto present = [&](const char* key) {
            const auto found = json.find(key);
            return found != json.end() && !found->is_null() ? found : json.end();
        };
        if (const auto artwork = present("artworkData"); artwork != json.end()) {
            const auto bytes = platform::base64Decoded(artwork->get<std::string>());
            if (!bytes) return std::nullopt;
            record.artworkData = std::string(bytes->begin(), bytes->end());
        }
        if (const auto year = present("releaseYear"); year != json.end()) {
            if (!year->is_number_integer()) return std::nullopt;
            record.releaseYear = year->get<int>();
        }
        if (const auto album = present("albumTitle"); album != json.end()) {
            record.albumTitle = album->get<std::string>();
        }
        return record;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace orvell
