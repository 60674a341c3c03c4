#pragma once

#include "core/database/RawValue.h"
#include "core/database/TrackWithContext.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The JSON records of the ListenBrainz API version 1 that this system sends and the results it
// hands on. Rocksky's submission endpoint takes the same listen format.
namespace orvell {

// The body of "/1/submit-listens". Absent values are left out of the JSON, never written as null.
struct ListenPayload {
    enum class ListenType { single, playingNow, import };

    struct AdditionalInfo {
        std::optional<std::string> submissionClient;
        std::optional<std::string> submissionClientVersion;
        std::optional<std::int64_t> durationMs;
        std::optional<std::string> isrc;
        std::optional<std::string> spotifyID;

        friend bool operator==(const AdditionalInfo&, const AdditionalInfo&) = default;
    };

    struct TrackMetadata {
        std::string artistName;
        std::string trackName;
        std::optional<std::string> releaseName;
        std::optional<AdditionalInfo> additionalInfo;

        friend bool operator==(const TrackMetadata&, const TrackMetadata&) = default;
    };

    struct Listen {
        // Unix seconds; absent for now playing.
        std::optional<std::int64_t> listenedAt;
        TrackMetadata trackMetadata;

        friend bool operator==(const Listen&, const Listen&) = default;
    };

    ListenType listenType = ListenType::single;
    std::vector<Listen> payload;

    nlohmann::ordered_json json() const;

    friend bool operator==(const ListenPayload&, const ListenPayload&) = default;
};

// The MusicBrainz recording that the ListenBrainz lookup found for the listen, whatever the
// lookup's status; nothing without one.
std::optional<std::string> recordingMBID(const TrackWithContext& listen);

// The listen submitted for `listen`: with its recognition time as "listened_at" when
// `includeListenedAt` (a finished listen), without for now playing.
ListenPayload::Listen makeListen(const TrackWithContext& listen, bool includeListenedAt);

// The body of "/1/feedback/recording-feedback".
struct FeedbackPayload {
    std::string recordingMBID;
    std::int64_t score = 0;

    nlohmann::ordered_json json() const;
};

// The body of "/1/delete-listen".
struct DeleteListenPayload {
    std::int64_t listenedAt = 0;
    std::string recordingMsid;

    nlohmann::ordered_json json() const;
};

// One listen read back from the server.
struct ListenInfo {
    std::int64_t listenedAt = 0;
    std::string recordingMSID;
    std::string trackName;
    std::string artistName;

    friend bool operator==(const ListenInfo&, const ListenInfo&) = default;
};

struct MetadataLookupResult {
    std::string recordingMBID;
    std::optional<std::string> releaseName;

    friend bool operator==(const MetadataLookupResult&, const MetadataLookupResult&) = default;
};

template <>
struct RawValues<ListenPayload::ListenType> {
    using enum ListenPayload::ListenType;
    static constexpr std::array<std::pair<ListenPayload::ListenType, std::string_view>, 3> cases{{
        {single, "single"},
        {playingNow, "playing_now"},
        {import, "import"},
    }};
};

} // namespace orvell
