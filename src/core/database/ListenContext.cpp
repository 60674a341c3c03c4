/*
 * Gathers what the database holds about listens and their tracks into one value per listen, or per
 * track. buildTrackContexts collects the IDs, calls fetchRecordsIn once per record type, groups
 * the records in maps by track or listen, and then joins them in memory, so the number of these
 * calls does not grow with the listens. fetchTrackWithEnrichments uses the same helpers for a
 * single track.
 */
#include "core/database/ListenContext.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/database/Record.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/Track.h"
#include "core/database/TrackSentiment.h"

#include <map>
#include <set>

namespace orvell {

namespace {

// The result is sorted by value, not in input order: {B, A, B} becomes {A, B}. That suits IDs used
// only for lookup.
template <typename Value>
std::vector<Value> distinct(const std::vector<Value>& values) {
    const std::set<Value> unique(values.begin(), values.end());
    return {unique.begin(), unique.end()};
}

// The schema keeps at most one enrichment per track and type and one like per track, so the
// first row of each key is the only one.
std::map<platform::UUID, EnrichmentsByType> enrichmentsByTrack(platform::Database& database,
                                                               const std::vector<platform::UUID>& trackIDs) {
    std::map<platform::UUID, EnrichmentsByType> result;
    for (auto& enrichment :
         fetchRecordsIn<ServiceEnrichment>(database, ServiceEnrichment::Columns::trackID, trackIDs)) {
        auto& enrichments = result[enrichment.trackID];
        enrichments.emplace(enrichment.channelID, std::move(enrichment));
    }
    return result;
}

std::map<platform::UUID, TrackSentiment> sentimentsByTrack(platform::Database& database,
                                                           const std::vector<platform::UUID>& trackIDs) {
    std::map<platform::UUID, TrackSentiment> result;
    for (auto& sentiment :
         fetchRecordsIn<TrackSentiment>(database, TrackSentiment::Columns::trackID, trackIDs)) {
        // The key is read from the record that the same call moves. This works because std::move
        // is only a cast and a pair builds its key before its value, so the ID is copied first.
        result.emplace(sentiment.trackID, std::move(sentiment));
    }
    return result;
}

template <typename Entry>
std::map<platform::UUID, std::vector<Entry>> entriesByListen(platform::Database& database,
                                                             const std::vector<platform::UUID>& listenIDs) {
    std::map<platform::UUID, std::vector<Entry>> result;
    for (auto& entry : fetchRecordsIn<Entry>(database, Entry::Columns::listenID, listenIDs)) {
        // Entries of one listen keep the order they were fetched in. A listen without entries gets
        // no key, which valueOrEmpty later turns into an empty vector.
        result[entry.listenID].push_back(std::move(entry));
    }
    return result;
}

// Returns a copy, so the map stays whole for other listens of the same track.
template <typename Value>
Value valueOrEmpty(const std::map<platform::UUID, Value>& values, const platform::UUID& key) {
    const auto found = values.find(key);
    return found == values.end() ? Value{} : found->second;
}

// Unlike valueOrEmpty, keeps a missing record apart from a default one.
template <typename Value>
std::optional<Value> valueIfAny(const std::map<platform::UUID, Value>& values, const platform::UUID& key) {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

} // namespace

std::vector<TrackWithContext> buildTrackContexts(platform::Database& database,
                                                 const std::vector<ListenEvent>& listens) {
    if (listens.empty()) return {};

    std::vector<platform::UUID> trackIDs;
    std::vector<platform::UUID> listenIDs;
    for (const auto& listen : listens) {
        trackIDs.push_back(listen.trackID);
        listenIDs.push_back(listen.id);
    }
    // Listens of the same song share a track ID: three listens of one song ask for its track once.
    trackIDs = distinct(trackIDs);
    listenIDs = distinct(listenIDs);

    std::map<platform::UUID, Track> tracks;
    for (auto& track : fetchRecordsIn<Track>(database, Track::Columns::id, trackIDs)) {
        tracks.emplace(track.id, std::move(track));
    }
    const auto enrichments = enrichmentsByTrack(database, trackIDs);
    const auto sentiments = sentimentsByTrack(database, trackIDs);
    const auto publications = entriesByListen<ChannelPublication>(database, listenIDs);
    const auto outboxEntries = entriesByListen<ChannelOutbox>(database, listenIDs);

    std::vector<TrackWithContext> contexts;
    // Walks the input rather than the maps, so the contexts keep the order of the listens, and a
    // listen given twice appears twice.
    for (const auto& listen : listens) {
        const auto track = tracks.find(listen.trackID);
        // A listen whose track was not found is left out, so the result can be shorter than the
        // input and must not be matched to it by index.
        if (track == tracks.end()) continue;
        contexts.push_back(TrackWithContext{
            .track = track->second,
            .listen = listen,
            .enrichments = valueOrEmpty(enrichments, listen.trackID),
            .sentiment = valueIfAny(sentiments, listen.trackID),
            .publications = valueOrEmpty(publications, listen.id),
            .outboxEntries = valueOrEmpty(outboxEntries, listen.id),
        });
    }
    return contexts;
}

std::optional<TrackWithEnrichments> fetchTrackWithEnrichments(platform::Database& database,
                                                              const platform::UUID& trackID) {
    const std::vector<platform::UUID> trackIDs{trackID};
    auto tracks = fetchRecordsIn<Track>(database, Track::Columns::id, trackIDs);
    // A missing track ends the lookup before enrichments and sentiment are fetched.
    if (tracks.empty()) return std::nullopt;
    // The maps made here are temporaries that die with this statement; the result stays valid
    // because the lookups return copies.
    return TrackWithEnrichments{
        .track = std::move(tracks.front()),
        .enrichments = valueOrEmpty(enrichmentsByTrack(database, trackIDs), trackID),
        .sentiment = valueIfAny(sentimentsByTrack(database, trackIDs), trackID),
    };
}

} // namespace orvell
