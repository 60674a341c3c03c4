/*
 * Turns a recognised listen into the request bodies of the ListenBrainz API. makeListen gathers
 * the track's fields and enrichments into a plain record, and json() writes such records out
 * through listenJSON and additionalInfoJSON. Keys appear in the order in which they are assigned,
 * since ordered_json keeps insertion order.
 */
#include "core/channels/listenbrainz/ListenBrainzPayloads.h"

#include "core/channels/scrobbling/ScrobbleFields.h"
#include "core/channels/spotify/SpotifyTrackURL.h"
#include "plintha/appdetails/AppDetails.h"

namespace orvell {

namespace {

// Asks whether the optional holds a value, not what the value is, so 0 or an empty string is still
// written.
void setIfPresent(nlohmann::ordered_json& object, const char* key, const auto& value) {
    if (value) object[key] = *value;
}

nlohmann::ordered_json additionalInfoJSON(const ListenPayload::AdditionalInfo& info) {
    auto object = nlohmann::ordered_json::object();
    setIfPresent(object, "submission_client", info.submissionClient);
    setIfPresent(object, "submission_client_version", info.submissionClientVersion);
    setIfPresent(object, "duration_ms", info.durationMs);
    setIfPresent(object, "isrc", info.isrc);
    setIfPresent(object, "spotify_id", info.spotifyID);
    return object;
}

nlohmann::ordered_json listenJSON(const ListenPayload::Listen& listen) {
    auto object = nlohmann::ordered_json::object();
    setIfPresent(object, "listened_at", listen.listenedAt);
    const auto& metadata = listen.trackMetadata;
    auto track = nlohmann::ordered_json::object();
    track["artist_name"] = metadata.artistName;
    track["track_name"] = metadata.trackName;
    setIfPresent(track, "release_name", metadata.releaseName);
    if (metadata.additionalInfo) track["additional_info"] = additionalInfoJSON(*metadata.additionalInfo);
    object["track_metadata"] = std::move(track);
    return object;
}

} // namespace

nlohmann::ordered_json ListenPayload::json() const {
    auto listens = nlohmann::ordered_json::array();
    for (const auto& listen : payload)
        listens.push_back(listenJSON(listen));
    // nlohmann::json reads a braced list of pairs that each start with a string as an object, so
    // this gives two keys and not nested arrays.
    return {{"listen_type", std::string(rawValue(listenType))}, {"payload", std::move(listens)}};
}

std::optional<std::string> recordingMBID(const TrackWithContext& listen) {
    const auto found = listen.enrichments.find(ChannelType::listenbrainz);
    // Two situations give nothing: no ListenBrainz enrichment at all, or one whose externalID is
    // itself empty of a value.
    return found == listen.enrichments.end() ? std::nullopt : found->second.externalID;
}

ListenPayload::Listen makeListen(const TrackWithContext& listen, bool includeListenedAt) {
    const auto& track = listen.track;
    const auto spotifyURL = spotifyTrackURL(listen.enrichments);
    // The additional info is filled in even for a bare track, as client name and version are known
    // regardless. A duration of 200.1234 seconds becomes 200123 milliseconds, and "spotify_id"
    // carries the whole track URL.
    return {
        .listenedAt =
            includeListenedAt ? std::optional(unixSeconds(listen.listen.recognizedAt)) : std::nullopt,
        .trackMetadata =
            {
                .artistName = track.artist,
                .trackName = track.title,
                .releaseName = scrobbleAlbumTitle(listen),
                .additionalInfo =
                    ListenPayload::AdditionalInfo{
                        .submissionClient = submissionClientName(),
                        .submissionClientVersion = plintha::AppDetails::version(),
                        .durationMs = wholeMilliseconds(track.duration),
                        .isrc = track.isrc,
                        .spotifyID = spotifyURL,
                    },
            },
    };
}

nlohmann::ordered_json FeedbackPayload::json() const {
    return {{"recording_mbid", recordingMBID}, {"score", score}};
}

nlohmann::ordered_json DeleteListenPayload::json() const {
    return {{"listened_at", listenedAt}, {"recording_msid", recordingMsid}};
}

} // namespace orvell
