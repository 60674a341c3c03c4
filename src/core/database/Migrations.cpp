/*
 * Builds the migrator of the history database from an ordered table of steps, each with an
 * identifier, a log line and a function that runs SQL. The schema begins with one row per
 * recognition, gathers song data under shazam_id, and is split at v16 into tracks and listens, to
 * which the other data is then tied. Later steps extend those tables, keep play counts by triggers
 * and watch for broken foreign keys. The steps depend on their order, because they read, rebuild
 * or drop what earlier ones created.
 */
#include "core/database/Migrations.h"

#include "core/database/MigrationLogger.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

namespace {

using platform::Database;

// The views point at string literals, so an entry can be copied freely. logLine has no
// "[Migration]" prefix, because MigrationLogger adds it.
struct Migration {
    std::string_view identifier;
    std::string_view logLine;
    void (*apply)(Database&);
};

// Replaces `table` by "<table>_new", which `createNew` creates and `copy` fills from `table`.
void rebuildTable(Database& db, const std::string& table, std::string_view createNew, std::string_view copy) {
    // createNew must name its table exactly "<table>_new", which the last statement renames. The
    // old table is dropped after copy has read it and before the rename, which needs the name to
    // be free. Its indexes go with it, so the caller has to create again those it still wants.
    db.execute(createNew);
    db.execute(copy);
    db.execute("DROP TABLE \"" + table + "\"");
    db.execute("ALTER TABLE \"" + table + "_new\" RENAME TO \"" + table + "\"");
}

// Each recognition has its own row, so shazam_id is not unique and a song heard twice fills two
// rows. track_id in channel_outbox thus names a recognition and not a song, which is what lets v16
// turn it into listen_id.
void createTables(Database& db) {
    db.execute(R"(CREATE TABLE "recognized_tracks" (
  "id" TEXT PRIMARY KEY,
  "shazam_id" TEXT NOT NULL,
  "recognized_at" DATETIME NOT NULL,
  "publish_after" DATETIME NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'pending',
  "title" TEXT,
  "artist" TEXT,
  "apple_music_id" TEXT,
  "apple_music_url" TEXT,
  "artwork_url" TEXT,
  "isrc" TEXT,
  "genres" TEXT,
  "explicit_content" BOOLEAN NOT NULL DEFAULT 0,
  "shazam_creation_date" DATETIME
))");
    db.execute(
        R"(CREATE INDEX "idx_tracks_shazam_recognized" ON "recognized_tracks"("shazam_id", "recognized_at"))");
    db.execute(R"(CREATE TABLE "channel_outbox" (
  "id" TEXT PRIMARY KEY,
  "track_id" TEXT NOT NULL REFERENCES "recognized_tracks"("id") ON DELETE CASCADE,
  "channel_id" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'pending',
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "last_attempt_at" DATETIME,
  "error_message" TEXT
))");
    db.execute(R"(CREATE INDEX "idx_outbox_status" ON "channel_outbox"("status", "channel_id"))");
}

// SQLite refuses to drop an indexed column. The index on this table covers shazam_id and
// recognized_at, so publish_after can go without a rebuild.
void removePublishAfter(Database& db) {
    db.execute(R"(ALTER TABLE "recognized_tracks" DROP COLUMN "publish_after")");
}

void addRecognizedAtIndex(Database& db) {
    db.execute(R"(CREATE INDEX "idx_tracks_recognized_at" ON "recognized_tracks"("recognized_at"))");
}

void removeShazamCreationDate(Database& db) {
    db.execute(R"(ALTER TABLE "recognized_tracks" DROP COLUMN "shazam_creation_date")");
}

// The new columns sit on the recognition, so a song heard twice has them twice; v7 gathers them
// into one row per shazam_id. Rows already stored get NULL.
void addEnrichment(Database& db) {
    db.execute(R"(ALTER TABLE "recognized_tracks" ADD COLUMN "mbid" TEXT)");
    db.execute(R"(ALTER TABLE "recognized_tracks" ADD COLUMN "lastfm_url" TEXT)");
    db.execute(R"(ALTER TABLE "recognized_tracks" ADD COLUMN "listenbrainz_url" TEXT)");
    db.execute(R"(CREATE TABLE "enrichment_queue" (
  "id" TEXT PRIMARY KEY,
  "track_id" TEXT NOT NULL REFERENCES "recognized_tracks"("id") ON DELETE CASCADE,
  "status" TEXT NOT NULL DEFAULT 'pending',
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "created_at" DATETIME NOT NULL,
  "updated_at" DATETIME NOT NULL
))");
    db.execute(R"(CREATE INDEX "idx_enrichment_status" ON "enrichment_queue"("status"))");
}

// Keyed by song without a foreign key, so a sentiment can outlast the recognitions of its song;
// v16 has to deal with such rows.
void addSentimentTables(Database& db) {
    for (const auto* table : {"lastfm_track_sentiment", "listenbrainz_track_sentiment"}) {
        db.execute(std::string(R"(CREATE TABLE ")") + table + R"(" (
  "shazam_id" TEXT PRIMARY KEY,
  "sentiment" TEXT NOT NULL,
  "set_at" DATETIME NOT NULL
))");
    }
}

void createTrackEnrichments(Database& db) {
    db.execute(R"(CREATE TABLE "track_enrichments" (
  "shazam_id" TEXT PRIMARY KEY,
  "apple_music_id" TEXT,
  "apple_music_url" TEXT,
  "mbid" TEXT,
  "lastfm_url" TEXT,
  "listenbrainz_url" TEXT,
  "enriched_at" DATETIME NOT NULL
))");
    // Folds the recognitions of a song into one row. MAX skips NULL and works on each column
    // separately, so values may come from different rows: (mbid 'm', lastfm_url NULL) and (mbid
    // NULL, lastfm_url 'u') give 'm' and 'u'. A song with all five values NULL gets no row.
    // enriched_at becomes the time of the latest recognition that had a value.
    db.execute("INSERT INTO track_enrichments (\n"
               "  shazam_id, apple_music_id, apple_music_url, mbid,\n"
               "  lastfm_url, listenbrainz_url, enriched_at\n"
               ")\n"
               "SELECT\n"
               "  shazam_id,\n"
               "  MAX(apple_music_id),\n"
               "  MAX(apple_music_url),\n"
               "  MAX(mbid),\n"
               "  MAX(lastfm_url),\n"
               "  MAX(listenbrainz_url),\n"
               "  MAX(recognized_at)\n"
               "FROM recognized_tracks\n"
               "WHERE apple_music_id IS NOT NULL\n"
               "   OR apple_music_url IS NOT NULL\n"
               "   OR mbid IS NOT NULL\n"
               "   OR lastfm_url IS NOT NULL\n"
               "   OR listenbrainz_url IS NOT NULL\n"
               "GROUP BY shazam_id");
    // Only after the copy above, which reads these columns.
    for (const auto* column :
         {"apple_music_id", "apple_music_url", "mbid", "lastfm_url", "listenbrainz_url"}) {
        db.execute(std::string(R"(ALTER TABLE "recognized_tracks" DROP COLUMN ")") + column + "\"");
    }
}

void unifySentiments(Database& db) {
    db.execute(R"(CREATE TABLE "track_sentiments" (
  "shazam_id" TEXT PRIMARY KEY,
  "sentiment" TEXT NOT NULL,
  "set_at" DATETIME NOT NULL
))");
    // Last.fm goes first, and OR IGNORE leaves an existing row alone, so its time wins: a song
    // loved at 10:00 on Last.fm and at 09:00 on ListenBrainz keeps 10:00. Rows with a sentiment
    // other than 'loved' are not copied and vanish with the old tables.
    db.execute("INSERT OR IGNORE INTO track_sentiments (shazam_id, sentiment, set_at)\n"
               "SELECT shazam_id, 'liked', set_at\n"
               "FROM lastfm_track_sentiment\n"
               "WHERE sentiment = 'loved'");
    db.execute("INSERT OR IGNORE INTO track_sentiments (shazam_id, sentiment, set_at)\n"
               "SELECT shazam_id, 'liked', set_at\n"
               "FROM listenbrainz_track_sentiment\n"
               "WHERE sentiment = 'loved'");
    db.execute(R"(DROP TABLE "lastfm_track_sentiment")");
    db.execute(R"(DROP TABLE "listenbrainz_track_sentiment")");
}

// ON DELETE CASCADE works only on a connection that enforces foreign keys; rows orphaned on
// another one stay until a statement like this removes them.
void cleanupOrphanedEnrichmentQueue(Database& db) {
    db.execute("DELETE FROM enrichment_queue\n"
               "WHERE track_id NOT IN (SELECT id FROM recognized_tracks)");
}

// An entry without its recognition would also have no listen in v16, where track_id is copied into
// a reference to listens.
void cleanupOrphanedChannelOutbox(Database& db) {
    db.execute("DELETE FROM channel_outbox\n"
               "WHERE track_id NOT IN (SELECT id FROM recognized_tracks)");
}

void addReleaseYear(Database& db) {
    db.execute(R"(ALTER TABLE "track_enrichments" ADD COLUMN "release_year" INTEGER)");
}

// As in channel_outbox, track_id names a recognition. The UNIQUE pair allows each recognition one
// publication per channel, a rule that v16 keeps for listens.
void createChannelPublications(Database& db) {
    db.execute(R"(CREATE TABLE "channel_publications" (
  "id" BLOB PRIMARY KEY,
  "track_id" BLOB NOT NULL REFERENCES "recognized_tracks"("id") ON DELETE CASCADE,
  "channel_id" TEXT NOT NULL,
  "published_at" DATETIME NOT NULL,
  "external_id" TEXT,
  "external_metadata" TEXT,
  UNIQUE ("track_id", "channel_id")
))");
    db.execute(R"(CREATE INDEX "idx_channel_publications_track" ON "channel_publications"("track_id"))");
}

void addDeezerColumns(Database& db) {
    // An integer here; v14 casts it to text, as external_id holds the identifiers of different
    // services.
    db.execute(R"(ALTER TABLE "track_enrichments" ADD COLUMN "deezer_id" INTEGER)");
    db.execute(R"(ALTER TABLE "track_enrichments" ADD COLUMN "deezer_url" TEXT)");
}

// Replaces one row per song, with columns for each service, by one row per song and channel. The
// Apple Music values go back to the recognitions, from where v16 takes them into tracks.
void perServiceEnrichment(Database& db) {
    db.execute(R"(ALTER TABLE "recognized_tracks" ADD COLUMN "apple_music_id" TEXT)");
    db.execute(R"(ALTER TABLE "recognized_tracks" ADD COLUMN "apple_music_url" TEXT)");
    // shazam_id is the key of track_enrichments, so each subquery finds at most one row. All
    // recognitions of a song receive the same values, and a song without a row there gets NULL.
    db.execute("UPDATE recognized_tracks\n"
               "SET apple_music_id = (\n"
               "  SELECT te.apple_music_id\n"
               "  FROM track_enrichments te\n"
               "  WHERE te.shazam_id = recognized_tracks.shazam_id\n"
               "),\n"
               "apple_music_url = (\n"
               "  SELECT te.apple_music_url\n"
               "  FROM track_enrichments te\n"
               "  WHERE te.shazam_id = recognized_tracks.shazam_id\n"
               ")");
    db.execute(R"(CREATE TABLE "service_enrichments" (
  "shazam_id" TEXT NOT NULL,
  "channel_id" TEXT NOT NULL,
  "status" TEXT NOT NULL,
  "url" TEXT,
  "external_id" TEXT,
  "release_year" INTEGER,
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "last_attempt_at" DATETIME,
  "created_at" DATETIME NOT NULL,
  "updated_at" DATETIME NOT NULL,
  PRIMARY KEY ("shazam_id", "channel_id")
))");
    // valuesLine supplies the first six columns in the order of the insert's list and must end
    // with a comma, because the fixed text goes on with the other four. conditionLine keeps out
    // songs without data for that channel.
    struct Copy {
        const char* valuesLine;
        const char* conditionLine;
    };
    // One song gives up to three rows. With lastfm_url 'u', mbid 'm' and nothing else it gives a
    // lastfm row with url 'u' and a listenbrainz row with external_id 'm' and no url. The copied
    // rows count as completed after 0 attempts and take both their times from enriched_at.
    for (const auto& copy : {
             Copy{"  shazam_id, 'lastfm', 'completed', lastfm_url, NULL, NULL,",
                  "WHERE lastfm_url IS NOT NULL"},
             Copy{"  shazam_id, 'listenbrainz', 'completed', listenbrainz_url, mbid, NULL,",
                  "WHERE listenbrainz_url IS NOT NULL OR mbid IS NOT NULL"},
             Copy{"  shazam_id, 'deezer', 'completed', deezer_url, CAST(deezer_id AS TEXT), release_year,",
                  "WHERE deezer_url IS NOT NULL OR deezer_id IS NOT NULL"},
         }) {
        db.execute(std::string("INSERT INTO service_enrichments (\n"
                               "  shazam_id, channel_id, status, url, external_id, release_year,\n"
                               "  attempts, last_attempt_at, created_at, updated_at\n"
                               ")\n"
                               "SELECT\n") +
                   copy.valuesLine +
                   "\n"
                   "  0, NULL, enriched_at, enriched_at\n"
                   "FROM track_enrichments\n" +
                   copy.conditionLine);
    }
    // Dropped once the three copies have read it. Entries of enrichment_queue are not carried
    // over.
    db.execute(R"(DROP TABLE "track_enrichments")");
    db.execute(R"(DROP TABLE "enrichment_queue")");
}

void addEnrichmentAlbumArtwork(Database& db) {
    db.execute(R"(ALTER TABLE "service_enrichments" ADD COLUMN "album_title" TEXT)");
    db.execute(R"(ALTER TABLE "service_enrichments" ADD COLUMN "artwork_url" TEXT)");
}

// Splits recognitions into songs and hearings. Tracks come first because they get new ids; listens
// need those ids, and the four rebuilt tables need tracks or listens. recognized_tracks has to
// stay until both have been filled from it.
void normalizeTracksListens(Database& db) {
    db.execute(R"(CREATE TABLE "tracks" (
  "id" BLOB PRIMARY KEY,
  "shazam_id" TEXT UNIQUE,
  "isrc" TEXT,
  "title" TEXT NOT NULL,
  "artist" TEXT NOT NULL,
  "genre" TEXT,
  "artwork_url" TEXT,
  "apple_music_id" TEXT,
  "apple_music_url" TEXT,
  "first_heard_at" DATETIME NOT NULL
))");
    // Makes one track per shazam_id with a new 16-byte id. Recognitions at 10:00 and 12:00 give
    // one track first heard at 10:00. Title and artist could be NULL before and no longer can,
    // hence 'Unknown' when no recognition has a value. genres holds a JSON array, of which the
    // first element is kept: '["Trip-Hop","Rock"]' gives Trip-Hop, and NULL stays NULL.
    db.execute("INSERT INTO tracks (\n"
               "  id, shazam_id, isrc, title, artist, genre, artwork_url,\n"
               "  apple_music_id, apple_music_url, first_heard_at\n"
               ")\n"
               "SELECT\n"
               "  randomblob(16),\n"
               "  shazam_id,\n"
               "  MAX(isrc),\n"
               "  COALESCE(MAX(title), 'Unknown'),\n"
               "  COALESCE(MAX(artist), 'Unknown'),\n"
               "  json_extract(MAX(genres), '$[0]'),\n"
               "  MAX(artwork_url),\n"
               "  MAX(apple_music_id),\n"
               "  MAX(apple_music_url),\n"
               "  MIN(recognized_at)\n"
               "FROM recognized_tracks\n"
               "GROUP BY shazam_id");

    db.execute(R"(CREATE TABLE "listens" (
  "id" BLOB PRIMARY KEY,
  "track_id" BLOB NOT NULL REFERENCES "tracks"("id") ON DELETE CASCADE,
  "recognized_at" DATETIME NOT NULL
))");
    // A listen keeps the id of its recognition, on which the outbox and publication copies below
    // rely. The join loses no row, since shazam_id was NOT NULL and each value of it has just
    // received a track.
    db.execute("INSERT INTO listens (id, track_id, recognized_at)\n"
               "SELECT rt.id, t.id, rt.recognized_at\n"
               "FROM recognized_tracks rt\n"
               "JOIN tracks t ON t.shazam_id = rt.shazam_id");

    // Moves the key from shazam_id to the new track id. The inner join leaves out enrichments of
    // songs without any recognition: they have no track, and the new foreign key requires one.
    rebuildTable(db, "service_enrichments", R"(CREATE TABLE "service_enrichments_new" (
  "track_id" BLOB NOT NULL,
  "channel_id" TEXT NOT NULL,
  "status" TEXT NOT NULL,
  "url" TEXT,
  "external_id" TEXT,
  "release_year" INTEGER,
  "album_title" TEXT,
  "artwork_url" TEXT,
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "last_attempt_at" DATETIME,
  "created_at" DATETIME NOT NULL,
  "updated_at" DATETIME NOT NULL,
  PRIMARY KEY ("track_id", "channel_id"),
  FOREIGN KEY ("track_id") REFERENCES "tracks"("id") ON DELETE CASCADE
))",
                 "INSERT INTO service_enrichments_new (\n"
                 "  track_id, channel_id, status, url, external_id, release_year,\n"
                 "  album_title, artwork_url, attempts, last_attempt_at, created_at, updated_at\n"
                 ")\n"
                 "SELECT\n"
                 "  t.id, se.channel_id, se.status, se.url, se.external_id, se.release_year,\n"
                 "  se.album_title, se.artwork_url, se.attempts, se.last_attempt_at,\n"
                 "  se.created_at, se.updated_at\n"
                 "FROM service_enrichments se\n"
                 "JOIN tracks t ON t.shazam_id = se.shazam_id");

    // The same change of key, which also leaves out sentiments of songs without a track. shazam_id
    // is unique in tracks, so a sentiment meets at most one track and the new primary key holds.
    rebuildTable(db, "track_sentiments", R"(CREATE TABLE "track_sentiments_new" (
  "track_id" BLOB PRIMARY KEY REFERENCES "tracks"("id") ON DELETE CASCADE,
  "sentiment" TEXT NOT NULL,
  "set_at" DATETIME NOT NULL
))",
                 "INSERT INTO track_sentiments_new (track_id, sentiment, set_at)\n"
                 "SELECT t.id, ts.sentiment, ts.set_at\n"
                 "FROM track_sentiments ts\n"
                 "JOIN tracks t ON t.shazam_id = ts.shazam_id");

    // track_id can be copied straight into listen_id because the listen took over the
    // recognition's id. Status and attempts move along, so a pending entry stays pending.
    rebuildTable(db, "channel_outbox", R"(CREATE TABLE "channel_outbox_new" (
  "id" BLOB PRIMARY KEY,
  "listen_id" BLOB NOT NULL REFERENCES "listens"("id") ON DELETE CASCADE,
  "channel_id" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'pending',
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "last_attempt_at" DATETIME,
  "error_message" TEXT
))",
                 "INSERT INTO channel_outbox_new (\n"
                 "  id, listen_id, channel_id, status, attempts, last_attempt_at, error_message\n"
                 ")\n"
                 "SELECT id, track_id, channel_id, status, attempts, last_attempt_at, error_message\n"
                 "FROM channel_outbox");

    rebuildTable(db, "channel_publications", R"(CREATE TABLE "channel_publications_new" (
  "id" BLOB PRIMARY KEY,
  "listen_id" BLOB NOT NULL REFERENCES "listens"("id") ON DELETE CASCADE,
  "channel_id" TEXT NOT NULL,
  "published_at" DATETIME NOT NULL,
  "external_id" TEXT,
  "external_metadata" TEXT,
  UNIQUE ("listen_id", "channel_id")
))",
                 "INSERT INTO channel_publications_new (\n"
                 "  id, listen_id, channel_id, published_at, external_id, external_metadata\n"
                 ")\n"
                 "SELECT id, track_id, channel_id, published_at, external_id, external_metadata\n"
                 "FROM channel_publications");

    db.execute(R"(CREATE UNIQUE INDEX "idx_tracks_shazam_id" ON "tracks"("shazam_id"))");
    db.execute(R"(CREATE INDEX "idx_tracks_isrc" ON "tracks"("isrc"))");
    db.execute(R"(CREATE INDEX "idx_tracks_artist_title" ON "tracks"("artist", "title"))");
    db.execute(R"(CREATE INDEX "idx_listens_track_id" ON "listens"("track_id"))");
    db.execute(R"(CREATE INDEX "idx_listens_recognized_at" ON "listens"("recognized_at"))");
    // With the track first and the time second, one index search finds a track's listens within a
    // time range, or its newest; v28 depends on this for the cost of its triggers.
    db.execute(R"(CREATE INDEX "idx_listens_track_recent" ON "listens"("track_id", "recognized_at"))");
    // The index of this name was dropped with the old channel_outbox, so the name is free again.
    db.execute(R"(CREATE INDEX "idx_outbox_status" ON "channel_outbox"("status", "channel_id"))");
    db.execute(R"(CREATE INDEX "idx_channel_publications_listen" ON "channel_publications"("listen_id"))");

    // No table refers to it any more: the outbox and the publications now point at listens, and
    // enrichment_queue went in v14. Dropping it therefore cascades to nothing.
    db.execute(R"(DROP TABLE "recognized_tracks")");
}

// Tracks already stored get NULL, for which v28 assumes 60 seconds; the unit is seconds.
void addTrackDuration(Database& db) {
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "duration" DOUBLE)");
}

// An instance starts disabled unless the insert says otherwise, and display_name is unique across
// all channel types, not within one.
void addChannelInstances(Database& db) {
    db.execute(R"(CREATE TABLE "channel_instances" (
  "instance_id" TEXT PRIMARY KEY,
  "channel_type" TEXT NOT NULL,
  "display_name" TEXT NOT NULL UNIQUE,
  "is_enabled" BOOLEAN NOT NULL DEFAULT 0,
  "config" TEXT,
  "sort_order" INTEGER NOT NULL DEFAULT 0,
  "created_at" DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
))");
}

void addMusicBrainzBaseline(Database& db) {
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "recording_mbid" TEXT)");
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "release_mbid" TEXT)");
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "album_title" TEXT)");
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "first_release_date" TEXT)");
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "release_group_type" TEXT)");
    db.execute(R"(ALTER TABLE "tracks" ADD COLUMN "mb_enriched_at" DATETIME)");
}

// Deleting a track or an artist removes the links between them and leaves the other side, so an
// artist may remain without any track.
void addArtistTables(Database& db) {
    db.execute(R"(CREATE TABLE "artists" (
  "artist_mbid" TEXT PRIMARY KEY,
  "name" TEXT NOT NULL
))");
    db.execute(R"(CREATE TABLE "track_artists" (
  "track_id" BLOB NOT NULL REFERENCES "tracks"("id") ON DELETE CASCADE,
  "artist_mbid" TEXT NOT NULL REFERENCES "artists"("artist_mbid") ON DELETE CASCADE,
  PRIMARY KEY ("track_id", "artist_mbid")
))");
    db.execute(R"(CREATE INDEX "idx_track_artists_artist_mbid" ON "track_artists"("artist_mbid"))");
}

// No index covers these three columns, so SQLite can drop them in place. The rename keeps the
// stored times.
void tracksDropMusicBrainzColumns(Database& db) {
    for (const auto* column : {"recording_mbid", "release_mbid", "release_group_type"}) {
        db.execute(std::string(R"(ALTER TABLE "tracks" DROP COLUMN ")") + column + "\"");
    }
    db.execute("ALTER TABLE tracks RENAME COLUMN mb_enriched_at TO baseline_enriched_at");
}

// Both tables are emptied before the rename, so that no identifier of the old kind remains under
// the new column name.
void renameArtistID(Database& db) {
    db.execute("DELETE FROM track_artists");
    db.execute("DELETE FROM artists");
    // SQLite also rewrites the reference in track_artists, so that foreign key now names
    // artist_id. v29 reads the name from the schema.
    db.execute("ALTER TABLE artists RENAME COLUMN artist_mbid TO artist_id");
    db.execute("ALTER TABLE track_artists RENAME COLUMN artist_mbid TO artist_id");
    // The index would follow the renamed column but keep its old name, hence the replacement.
    db.execute("DROP INDEX IF EXISTS idx_track_artists_artist_mbid");
    db.execute(R"(CREATE INDEX "idx_track_artists_artist_id" ON "track_artists"("artist_id"))");
}

// Clears the artists, their links and the baseline time. Titles, album titles, release dates and
// durations keep their values.
void musicKitBaselineReset(Database& db) {
    db.execute("DELETE FROM track_artists");
    db.execute("DELETE FROM artists");
    db.execute("UPDATE tracks SET baseline_enriched_at = NULL");
}

void addListenImportedFlag(Database& db) {
    // SQLite adds a NOT NULL column to an existing table only with a default that is not NULL; the
    // rows already there read as that default.
    db.execute(R"(ALTER TABLE "listens" ADD COLUMN "is_imported" BOOLEAN NOT NULL DEFAULT 0)");
}

void replaceIsImportedWithSource(Database& db) {
    // The default must match the raw value of ListenSource::localRecognition letter for letter,
    // because an unknown source makes reading the row fail.
    db.execute(R"(ALTER TABLE "listens" ADD COLUMN "source" TEXT NOT NULL DEFAULT 'localRecognition')");
    db.execute(R"(ALTER TABLE "listens" DROP COLUMN "is_imported")");
}

void addListenSourceRecognitionID(Database& db) {
    db.execute(R"(ALTER TABLE "listens" ADD COLUMN "source_recognition_id" TEXT)");
    // A separate index, as ADD COLUMN does not accept UNIQUE. The condition keeps listens without
    // an identifier out of the index, so any number of them may exist.
    db.execute("CREATE UNIQUE INDEX idx_listens_source_recognition_id\n"
               "  ON listens(source_recognition_id)\n"
               "  WHERE source_recognition_id IS NOT NULL");
}

// Deleting a listen makes SQLite look up its outbox entries through the foreign key.
// idx_outbox_status begins with status and is no help there, so each deletion would read the whole
// table. The parent triggers of v29 search by the same column.
void addOutboxListenIndex(Database& db) {
    db.execute(R"(CREATE INDEX "idx_outbox_listen" ON "channel_outbox"("listen_id"))");
}

// A stored time in milliseconds since the epoch, from either stored form (with or without
// milliseconds).
std::string storedMilliseconds(std::string_view time) {
    // "YYYY-MM-DD HH:MM:SS." is 20 characters long, so the milliseconds begin at position 21.
    // '2023-11-14 22:13:20.250' gives 1700000000 * 1000 + 250; without the fraction substr returns
    // an empty text, which casts to 0.
    return fmt::format("(CAST(strftime('%s', {0}) AS INTEGER) * 1000 + CAST(substr({0}, 21, 3) AS INTEGER))",
                       time);
}

// Records the imported listens `i` that meet `condition` and fold: an imported listen folds into a
// local recognition of the same track heard at most the track's duration (60 seconds without one)
// away. The time bounds only narrow the search through idx_listens_track_recent; the distance in
// milliseconds decides.
std::string recordingFoldedImports(std::string_view condition) {
    const auto window = "COALESCE(t.duration, 60)";
    // Builds one end of the search range, a second wider than the window, so that the two stored
    // forms, which sort differently as text, do not cut off a match. For an import at 12:00:00.000
    // and a duration of 60 the range is 11:58:59.000 to 12:01:01.000. For a very long duration no
    // time is computed: '' sorts before every stored time, and 'a' after each one that begins with
    // a digit.
    const auto bound = [&](char sign, std::string_view beyond) {
        return fmt::format("CASE WHEN {0} < 10000000 THEN strftime('%Y-%m-%d %H:%M:%f', i.recognized_at, "
                           "'{1}' || ({0} + 1) || ' seconds') ELSE '{2}' END",
                           window, sign, beyond);
    };
    // EXISTS yields an import once however many local recognitions are near it, as the primary key
    // listen_id requires. With a duration of 60, a local recognition 60.0 seconds away folds the
    // import; one 60.5 seconds away lies inside the search range but fails the ABS test.
    return fmt::format(
        "INSERT INTO history_folded_imports (listen_id, track_id)\n"
        "  SELECT i.id, i.track_id FROM listens i JOIN tracks t ON t.id = i.track_id\n"
        "  WHERE {0} AND i.source = 'shazamLibraryImport' AND EXISTS (\n"
        "    SELECT 1 FROM listens o WHERE o.track_id = i.track_id AND o.source = 'localRecognition'\n"
        "      AND o.recognized_at >= {1} AND o.recognized_at <= {2}\n"
        "      AND ABS({3} - {4}) / 1000.0 <= {5});\n",
        condition, bound('-', ""), bound('+', "a"), storedMilliseconds("o.recognized_at"),
        storedMilliseconds("i.recognized_at"), window);
}

// Brings the folded imports of one track (`track`, an SQL expression) and their count in step
// with its listens.
std::string refoldingTrack(std::string_view track) {
    // Recomputes the whole track, because one local recognition can fold several imports, and its
    // removal can release them. The DELETE works by the stored track_id, so it also removes the
    // entry of a listen that is already gone. Without a row in history_track_counts the UPDATE
    // does nothing.
    return fmt::format(
        "DELETE FROM history_folded_imports WHERE track_id = {0};\n{1}"
        "UPDATE history_track_counts SET folded_imports =\n"
        "  (SELECT COUNT(*) FROM history_folded_imports WHERE track_id = {0}) WHERE track_id = {0};\n",
        track, recordingFoldedImports(fmt::format("i.track_id = {}", track)));
}

// Keeps the newest listen of the track of each row of history_track_counts that `track` (an SQL
// expression) names: the first in the order recognized_at DESC, id ASC, found through
// idx_listens_track_recent.
std::string keepingNewestListen(std::string_view track) {
    // The inner MAX fixes the time and ORDER BY id decides between equals: of two listens at the
    // same time, the one with the smaller id is kept.
    return fmt::format(
        "UPDATE history_track_counts SET (newest_listen_id, newest_heard_at, newest_source) =\n"
        "  (SELECT id, recognized_at, source FROM listens WHERE track_id = {0} AND recognized_at =\n"
        "     (SELECT MAX(recognized_at) FROM listens WHERE track_id = {0})\n"
        "   ORDER BY id ASC LIMIT 1) WHERE track_id = {0};\n",
        track);
}

// Counts a listen of `track` in (change 1) or out (change -1); a track without listens has no row.
std::string countingListen(std::string_view track, int change) {
    // The insert creates the row for a first listen and otherwise adds the change. From plays 1,
    // change -1 gives 0 and the row is deleted, after which the last statement finds nothing to
    // update. The deletion also catches a -1 inserted for a track that had no row.
    return fmt::format("INSERT INTO history_track_counts (track_id, plays) VALUES ({0}, {1})\n"
                       "  ON CONFLICT (track_id) DO UPDATE SET plays = plays + {1};\n"
                       "DELETE FROM history_track_counts WHERE track_id = {0} AND plays <= 0;\n{2}",
                       track, change, keepingNewestListen(track));
}

// The History list counts and folds from these instead of reading every listen: the listens and
// the folded Shazam imports of each track, kept by triggers in the transaction of every change.
void addHistoryCounts(Database& db) {
    db.execute("CREATE TABLE history_track_counts (\n"
               "  track_id BLOB PRIMARY KEY,\n"
               "  plays INTEGER NOT NULL DEFAULT 0,\n"
               "  folded_imports INTEGER NOT NULL DEFAULT 0,\n"
               "  newest_listen_id BLOB,\n"
               "  newest_heard_at DATETIME,\n"
               "  newest_source TEXT\n"
               ")");
    db.execute("CREATE TABLE history_folded_imports (\n"
               "  listen_id BLOB PRIMARY KEY,\n"
               "  track_id BLOB NOT NULL\n"
               ")");
    // Both the deletion and the count in refoldingTrack() select by track_id.
    db.execute("CREATE INDEX idx_history_folded_imports_track ON history_folded_imports(track_id)");
    // This comes first, because the statements that fill in the newest listen and the folded count
    // update existing rows only.
    db.execute("INSERT INTO history_track_counts (track_id, plays)\n"
               "  SELECT track_id, COUNT(*) FROM listens GROUP BY track_id");
    // Given the table's own column, the condition holds for every row and the subqueries run for
    // each row's track, so the trigger's statement serves for the first fill too.
    db.execute(keepingNewestListen("history_track_counts.track_id"));
    // The condition 1 is true for each listen, so the imports of all tracks are examined at once.
    db.execute(recordingFoldedImports("1"));
    db.execute(
        "UPDATE history_track_counts SET folded_imports =\n"
        "  (SELECT COUNT(*) FROM history_folded_imports f WHERE f.track_id = history_track_counts.track_id)");

    // Counting has to come before refolding: the row for a first listen must exist before its
    // folded_imports can be set. Each part ends with a semicolon and a line break, so END can
    // follow directly.
    db.execute(fmt::format("CREATE TRIGGER history_listen_inserted AFTER INSERT ON listens BEGIN\n{}{}END",
                           countingListen("NEW.track_id", 1), refoldingTrack("NEW.track_id")));
    db.execute(fmt::format("CREATE TRIGGER history_listen_deleted AFTER DELETE ON listens BEGIN\n{}{}END",
                           countingListen("OLD.track_id", -1), refoldingTrack("OLD.track_id")));
    // Handles a change as a removal from the old track and an addition to the new one. If both are
    // the same track with one listen, its row is deleted and made again with folded_imports 0,
    // which the refolding then corrects. The old track is refolded first: that removes the
    // listen's entry there before the new track may record the same listen_id. The named columns
    // are those that the counts, the newest listen or the folding read.
    db.execute(
        fmt::format("CREATE TRIGGER history_listen_updated\n"
                    "  AFTER UPDATE OF id, track_id, recognized_at, source ON listens BEGIN\n{}{}{}{}END",
                    countingListen("OLD.track_id", -1), countingListen("NEW.track_id", 1),
                    refoldingTrack("OLD.track_id"), refoldingTrack("NEW.track_id")));
    // The duration is the folding window, so a new value can fold or release imports although no
    // listen changed.
    db.execute(fmt::format("CREATE TRIGGER history_track_duration_updated AFTER UPDATE OF duration ON tracks "
                           "BEGIN\n{}END",
                           refoldingTrack("NEW.id")));
    // Without foreign-key enforcement, deleting a track leaves its listens and fires none of their
    // triggers, so the track's rows are removed here.
    db.execute("CREATE TRIGGER history_track_deleted AFTER DELETE ON tracks BEGIN\n"
               "DELETE FROM history_folded_imports WHERE track_id = OLD.id;\n"
               "DELETE FROM history_track_counts WHERE track_id = OLD.id;\n"
               "END");
}

// Every write that may leave a foreign key dangling, which only a connection without foreign-key
// enforcement can commit (another program, or a migration), records that the opening must check
// the keys again: the check reads every row, so it runs only when a key may be broken. A later
// migration that rebuilds one of these tables must create its watch again.
void addForeignKeyWatch(Database& db) {
    // Works as a flag: a check is pending while the row with id 1 exists. The fixed id with OR
    // IGNORE makes repeated reports harmless.
    db.execute("CREATE TABLE foreign_key_check_pending (id INTEGER PRIMARY KEY)");
    // Set from the start, because writes made before these triggers existed were not watched.
    db.execute("INSERT INTO foreign_key_check_pending (id) VALUES (1)");
    constexpr std::string_view pending = "INSERT OR IGNORE INTO foreign_key_check_pending (id) VALUES (1);";
    struct Key {
        std::string child;
        std::string column;
        std::string parent;
        std::string parentColumn;
    };
    std::vector<Key> keys;
    // The keys are read from the schema as the earlier migrations left it, so tables added by
    // later migrations are not covered. sqlite_ names belong to SQLite itself.
    for (const auto& table : db.fetchAll("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                         "LIKE 'sqlite_%' ORDER BY name")) {
        const auto child = table.get<std::string>(0);
        for (const auto& key :
             db.fetchAll(R"(SELECT "table", "from", "to" FROM pragma_foreign_key_list(?))", child)) {
            const auto parent = key.get<std::string>(0);
            // "to" is NULL when a reference names no column, which means the parent's primary key.
            // value_or takes a finished argument, so the lookup runs for each key, even where the
            // column is named. Every result row is handled as a key of one column, which fits the
            // references declared above.
            const auto parentColumn = key.get<std::optional<std::string>>(2).value_or(
                db.fetchScalar<std::string>("SELECT name FROM pragma_table_info(?) WHERE pk = 1", parent));
            keys.push_back({child, key.get<std::string>(1), parent, parentColumn});
        }
    }
    for (const auto& key : keys) {
        // For listens.track_id the first trigger is called
        // foreign_key_watch_listens_track_id_inserted. Table and column together keep the names
        // distinct, as track_artists has two keys.
        const auto name = fmt::format("foreign_key_watch_{}_{}", key.child, key.column);
        // A NULL in the child column breaks no foreign key, so it is left out.
        const auto missingParent = fmt::format(
            R"(NEW."{0}" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "{1}" WHERE "{2}" = NEW."{0}"))",
            key.column, key.parent, key.parentColumn);
        // Run after the parent row has changed, so it asks whether any child still holds the old
        // value.
        const auto leftChildren = fmt::format(R"(EXISTS (SELECT 1 FROM "{}" WHERE "{}" = OLD."{}"))",
                                              key.child, key.column, key.parentColumn);
        db.execute(
            fmt::format(R"(CREATE TRIGGER "{0}_inserted" AFTER INSERT ON "{1}" WHEN {2} BEGIN {3} END)", name,
                        key.child, missingParent, pending));
        db.execute(fmt::format(
            R"(CREATE TRIGGER "{0}_updated" AFTER UPDATE OF "{1}" ON "{2}" WHEN {3} BEGIN {4} END)", name,
            key.column, key.child, missingParent, pending));
        // With enforcement the children are gone (or the change fails) before these run.
        db.execute(
            fmt::format(R"(CREATE TRIGGER "{0}_parent_deleted" AFTER DELETE ON "{1}" WHEN {2} BEGIN {3} END)",
                        name, key.parent, leftChildren, pending));
        // IS NOT compares NULL like a value, so a change from or to NULL counts, while an update
        // that writes the same key does not. Inserting a parent needs no watch, since it can only
        // mend a key.
        db.execute(fmt::format(R"(CREATE TRIGGER "{0}_parent_updated" AFTER UPDATE OF "{1}" ON "{2}")"
                               R"( WHEN OLD."{1}" IS NOT NEW."{1}" AND {3} BEGIN {4} END)",
                               name, key.parentColumn, key.parent, leftChildren, pending));
    }
}

// Registered in this order, which the steps rely on: v16 reads recognized_tracks from v1 and
// service_enrichments from v14, and the triggers of v28 use an index from v16. New entries belong
// at the end.
constexpr std::array migrations{
    Migration{"v1_create_tables", "v1: Creating initial tables", createTables},
    Migration{"v2_remove_publish_after", "v2: Removing publish_after column", removePublishAfter},
    Migration{"v3_add_recognized_at_index", "v3: Adding recognized_at index", addRecognizedAtIndex},
    Migration{"v4_remove_shazam_creation_date", "v4: Removing shazam_creation_date column",
              removeShazamCreationDate},
    Migration{"v5_add_enrichment", "v5: Adding enrichment columns and queue", addEnrichment},
    Migration{"v6_add_sentiment_tables", "v6: Adding sentiment tables", addSentimentTables},
    Migration{"v7_create_track_enrichments", "v7: Creating track_enrichments table and migrating data",
              createTrackEnrichments},
    Migration{"v8_unify_sentiments", "v8: Unifying sentiment tables", unifySentiments},
    Migration{"v9_cleanup_orphaned_enrichment_queue", "v9: Cleaning up orphaned enrichment_queue entries",
              cleanupOrphanedEnrichmentQueue},
    Migration{"v10_cleanup_orphaned_channel_outbox", "v10: Cleaning up orphaned channel_outbox entries",
              cleanupOrphanedChannelOutbox},
    Migration{"v11_add_release_year", "v11: Adding release_year column", addReleaseYear},
    Migration{"v12_create_channel_publications", "v12: Creating channel_publications table",
              createChannelPublications},
    Migration{"v13_add_deezer_columns", "v13: Adding Deezer columns", addDeezerColumns},
    Migration{"v14_per_service_enrichment", "v14: Migrating to per-service enrichment model",
              perServiceEnrichment},
    Migration{"v15_add_enrichment_album_artwork", "v15: Adding album artwork columns to enrichments",
              addEnrichmentAlbumArtwork},
    Migration{"v16_normalize_tracks_listens", "v16: Normalizing tracks and listens (major migration)",
              normalizeTracksListens},
    Migration{"v17_add_track_duration", "v17: Adding duration column to tracks", addTrackDuration},
    Migration{"v18_add_channel_instances", "v18: Creating channel_instances table", addChannelInstances},
    Migration{"v19_add_musicbrainz_baseline", "v19: Adding MusicBrainz baseline columns to tracks",
              addMusicBrainzBaseline},
    Migration{"v20_add_artist_tables", "v20: Creating artists and track_artists tables", addArtistTables},
    Migration{"v21_tracks_drop_mb_columns",
              "v21: Dropping MB-specific columns from tracks, renaming mb_enriched_at",
              tracksDropMusicBrainzColumns},
    Migration{"v22_rename_artist_id",
              "v22: Renaming artist_mbid → artist_id, clearing existing MB artist data", renameArtistID},
    Migration{"v23_musickit_baseline_reset", "v23: Resetting baseline enrichment for MusicKit migration",
              musicKitBaselineReset},
    Migration{"v24_add_listen_imported_flag", "v24: Adding is_imported flag to listens",
              addListenImportedFlag},
    Migration{"v25_replace_is_imported_with_source", "v25: Replacing is_imported boolean with source enum",
              replaceIsImportedWithSource},
    Migration{"v26_add_listen_source_recognition_id", "v26: Adding source_recognition_id to listens",
              addListenSourceRecognitionID},
    Migration{"v27_add_outbox_listen_index", "v27: Indexing channel_outbox.listen_id", addOutboxListenIndex},
    Migration{"v28_add_history_counts", "v28: Keeping play counts and folded Shazam imports of the history",
              addHistoryCounts},
    Migration{"v29_add_foreign_key_watch", "v29: Watching for writes that may break a foreign key",
              addForeignKeyWatch},
};

} // namespace

platform::Migrator makeTrackDatabaseMigrator() {
    platform::Migrator migrator;
    for (const auto& migration : migrations) {
        // The entry is captured by value, so the callback holds its own copy after this function
        // has returned.
        migrator.registerMigration(std::string(migration.identifier), [migration](Database& db) {
            // Logged before the step runs, so the line is there even if the step fails.
            MigrationLogger::log(migration.logLine);
            migration.apply(db);
        });
    }
    return migrator;
}

} // namespace orvell
