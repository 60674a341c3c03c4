/*
 * Runs the migrator of TrackDatabase against a real SQLite file and checks both the schema it ends
 * with and what becomes of rows stored under earlier schemas. The fixture opens a new database for
 * each test. The data tests stop at a named migration, insert rows in the tables as they stand
 * there, migrate to the end and read the result back with plain SQL. Schema checks go through
 * readSchema, which brings SQLite's own description of a table into the form that finalSchema
 * writes out by hand, with indexes and foreign keys sorted alike on both sides. The last tests
 * cover the history counts, the record of writes that may break a foreign key, and a migration
 * that fails halfway.
 */
#include "core/database/TrackDatabase.h"

#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
// Found by argument-dependent lookup for readable failure messages.
static void PrintTo(const ColumnInfo& column, std::ostream* out) {
    *out << column.name << " " << column.type << (column.notNull ? " NN" : "")
         << (column.defaultValue ? " DEFAULT " + *column.defaultValue : "") << " pk"
         << column.primaryKeyIndex;
}
} // namespace platform

namespace orvell {
namespace {

using platform::ColumnInfo;
using platform::Database;
using platform::DatabaseQueue;

// One column pair of a foreign key as SQLite reports it, so a composite key would give several of
// these. The actions are kept as SQLite's own text, such as "NO ACTION" or "CASCADE", and take
// part in the comparison, so a lost ON DELETE CASCADE fails the schema test.
struct ForeignKey {
    std::string from;
    std::string table;
    // Holds "<primary key>" when the REFERENCES clause names no column, because SQLite then
    // reports NULL.
    std::string to;
    std::string onUpdate;
    std::string onDelete;
    friend bool operator==(const ForeignKey&, const ForeignKey&) = default;
};

// Indexes that SQLite makes for PRIMARY KEY and UNIQUE constraints are named "<auto>".
struct Index {
    std::string name;
    bool unique;
    // SQLite's code for what made the index: "c" for CREATE INDEX, "u" for a UNIQUE constraint,
    // "pk" for a PRIMARY KEY.
    std::string origin;
    // True when the index has a WHERE clause. Only the presence of the clause is compared, not its
    // text.
    bool partial;
    // In key order, which matters: an index on (artist, title) is not equal to one on (title,
    // artist).
    std::vector<std::string> columns;
    friend bool operator==(const Index&, const Index&) = default;
    // Used for sorting only and looks at fewer fields than equality does. The columns break the
    // tie between constraint indexes, which all share the name "<auto>": in channel_publications
    // the one on id comes before the one on listen_id and channel_id. Two indexes equal in name
    // and columns but not in origin would have no fixed order.
    friend auto operator<=>(const Index& left, const Index& right) {
        return std::tie(left.name, left.columns) <=> std::tie(right.name, right.columns);
    }
};

// Columns are compared in table order, so a migration that appends a column must be matched by an
// entry in the same place in finalSchema. The other two lists must be sorted before comparing,
// since the order in which SQLite lists them carries no meaning here.
struct TableSchema {
    std::vector<ColumnInfo> columns;
    std::vector<ForeignKey> foreignKeys;
    std::vector<Index> indexes;
    friend bool operator==(const TableSchema&, const TableSchema&) = default;
};

// Stands in the same namespace as ForeignKey so that GoogleTest finds it when it prints a
// mismatch.
void PrintTo(const ForeignKey& key, std::ostream* out) {
    *out << key.from << " -> " << key.table << "(" << key.to << ") ON UPDATE " << key.onUpdate
         << " ON DELETE " << key.onDelete;
}
// Flags appear only when set, and the origin tells apart indexes that share the name "<auto>". The
// primary key index of tracks prints as <auto> UNIQUE pk ({ "id" }).
void PrintTo(const Index& index, std::ostream* out) {
    *out << index.name << (index.unique ? " UNIQUE" : "") << " " << index.origin
         << (index.partial ? " partial" : "") << " (" << testing::PrintToString(index.columns) << ")";
}

TableSchema readSchema(Database& db, const std::string& table) {
    TableSchema schema{db.columns(table), {}, {}};
    // The first three column names are SQL keywords and have to stay quoted.
    for (const auto& row : db.fetchAll(R"(SELECT "from", "table", "to", on_update, on_delete
                                          FROM pragma_foreign_key_list(?) ORDER BY id, seq)",
                                       table)) {
        schema.foreignKeys.push_back({row.get<std::string>(0), row.get<std::string>(1),
                                      row.get<std::optional<std::string>>(2).value_or("<primary key>"),
                                      row.get<std::string>(3), row.get<std::string>(4)});
    }
    for (const auto& row :
         db.fetchAll("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)", table)) {
        // The real name is kept apart from the stored one because the inner query needs it to look
        // up the index columns, even where "<auto>" is what ends up in the result.
        const auto name = row.get<std::string>(0);
        const auto origin = row.get<std::string>(2);
        // Names of constraint indexes are generated by SQLite from the table name and a running
        // number, so they are replaced before comparing. An index with origin "c" keeps its name,
        // because later migrations and readers may refer to it.
        schema.indexes.push_back(
            {origin == "c" ? name : "<auto>", row.get<bool>(1), origin, row.get<bool>(3),
             db.fetchColumn<std::string>("SELECT name FROM pragma_index_info(?) ORDER BY seqno", name)});
    }
    // Must match the sorting at the end of finalSchema, or equal schemas would compare as
    // different.
    std::ranges::sort(schema.indexes);
    std::ranges::sort(schema.foreignKeys, {}, &ForeignKey::from);
    return schema;
}

// The default value is SQL text as SQLite reports it, so a text default keeps its quotes:
// "'pending'", but "0" for a number. std::nullopt means that the column declares no default.
ColumnInfo column(std::string name, std::string type, bool notNull = false,
                  std::optional<std::string> defaultValue = std::nullopt, int primaryKeyIndex = 0) {
    return {std::move(name), std::move(type), notNull, std::move(defaultValue), primaryKeyIndex};
}
// The index is the 1-based position within the primary key, with 0 left for ordinary columns;
// track_artists has track_id at 1 and artist_id at 2. notNull is false unless given, since in an
// ordinary SQLite table PRIMARY KEY alone does not make a column NOT NULL.
ColumnInfo key(std::string name, std::string type, int primaryKeyIndex = 1, bool notNull = false) {
    return column(std::move(name), std::move(type), notNull, std::nullopt, primaryKeyIndex);
}
// "NO ACTION" is what SQLite reports when the constraint has no ON UPDATE clause.
ForeignKey cascade(std::string from, std::string table, std::string to) {
    return {std::move(from), std::move(table), std::move(to), "NO ACTION", "CASCADE"};
}
// An index behind a constraint is unique and covers the whole table, so only its origin and
// columns vary.
Index automatic(std::string origin, std::vector<std::string> columns) {
    return {"<auto>", true, std::move(origin), false, std::move(columns)};
}
// The origin is fixed to "c", so an index that a migration made through a constraint instead would
// not match.
Index created(std::string name, std::vector<std::string> columns, bool unique = false, bool partial = false) {
    return {std::move(name), unique, "c", partial, std::move(columns)};
}

// Any migration that changes a table, column, key or index needs the same change here. The map
// iterates in byte order of the names, the order that ORDER BY name gives in the schema test, so
// the two name lists can be compared directly.
std::map<std::string, TableSchema> finalSchema() {
    // An INTEGER PRIMARY KEY is the rowid itself and gets no index, which is why
    // foreign_key_check_pending lists none while the BLOB and TEXT keys have an automatic one. The
    // history tables declare no foreign keys, so no cascade reaches their rows.
    std::map<std::string, TableSchema> tables{
        {"tracks",
         {{key("id", "BLOB"), column("shazam_id", "TEXT"), column("isrc", "TEXT"),
           column("title", "TEXT", true), column("artist", "TEXT", true), column("genre", "TEXT"),
           column("artwork_url", "TEXT"), column("apple_music_id", "TEXT"), column("apple_music_url", "TEXT"),
           column("first_heard_at", "DATETIME", true), column("duration", "DOUBLE"),
           column("album_title", "TEXT"), column("first_release_date", "TEXT"),
           column("baseline_enriched_at", "DATETIME")},
          {},
          {automatic("pk", {"id"}), automatic("u", {"shazam_id"}),
           created("idx_tracks_shazam_id", {"shazam_id"}, true), created("idx_tracks_isrc", {"isrc"}),
           created("idx_tracks_artist_title", {"artist", "title"})}}},
        {"listens",
         {{key("id", "BLOB"), column("track_id", "BLOB", true), column("recognized_at", "DATETIME", true),
           column("source", "TEXT", true, "'localRecognition'"), column("source_recognition_id", "TEXT")},
          {cascade("track_id", "tracks", "id")},
          {automatic("pk", {"id"}), created("idx_listens_track_id", {"track_id"}),
           created("idx_listens_recognized_at", {"recognized_at"}),
           created("idx_listens_track_recent", {"track_id", "recognized_at"}),
           created("idx_listens_source_recognition_id", {"source_recognition_id"}, true, true)}}},
        {"artists",
         {{key("artist_id", "TEXT"), column("name", "TEXT", true)}, {}, {automatic("pk", {"artist_id"})}}},
        {"track_artists",
         {{key("track_id", "BLOB", 1, true), key("artist_id", "TEXT", 2, true)},
          {cascade("track_id", "tracks", "id"), cascade("artist_id", "artists", "artist_id")},
          {automatic("pk", {"track_id", "artist_id"}),
           created("idx_track_artists_artist_id", {"artist_id"})}}},
        {"track_sentiments",
         {{key("track_id", "BLOB"), column("sentiment", "TEXT", true), column("set_at", "DATETIME", true)},
          {cascade("track_id", "tracks", "id")},
          {automatic("pk", {"track_id"})}}},
        {"channel_outbox",
         {{key("id", "BLOB"), column("listen_id", "BLOB", true), column("channel_id", "TEXT", true),
           column("status", "TEXT", true, "'pending'"), column("attempts", "INTEGER", true, "0"),
           column("last_attempt_at", "DATETIME"), column("error_message", "TEXT")},
          {cascade("listen_id", "listens", "id")},
          {automatic("pk", {"id"}), created("idx_outbox_status", {"status", "channel_id"}),
           created("idx_outbox_listen", {"listen_id"})}}},
        {"channel_publications",
         {{key("id", "BLOB"), column("listen_id", "BLOB", true), column("channel_id", "TEXT", true),
           column("published_at", "DATETIME", true), column("external_id", "TEXT"),
           column("external_metadata", "TEXT")},
          {cascade("listen_id", "listens", "id")},
          {automatic("pk", {"id"}), automatic("u", {"listen_id", "channel_id"}),
           created("idx_channel_publications_listen", {"listen_id"})}}},
        {"service_enrichments",
         {{key("track_id", "BLOB", 1, true), key("channel_id", "TEXT", 2, true),
           column("status", "TEXT", true), column("url", "TEXT"), column("external_id", "TEXT"),
           column("release_year", "INTEGER"), column("album_title", "TEXT"), column("artwork_url", "TEXT"),
           column("attempts", "INTEGER", true, "0"), column("last_attempt_at", "DATETIME"),
           column("created_at", "DATETIME", true), column("updated_at", "DATETIME", true)},
          {cascade("track_id", "tracks", "id")},
          {automatic("pk", {"track_id", "channel_id"})}}},
        {"channel_instances",
         {{key("instance_id", "TEXT"), column("channel_type", "TEXT", true),
           column("display_name", "TEXT", true), column("is_enabled", "BOOLEAN", true, "0"),
           column("config", "TEXT"), column("sort_order", "INTEGER", true, "0"),
           column("created_at", "DATETIME", true, "CURRENT_TIMESTAMP")},
          {},
          {automatic("pk", {"instance_id"}), automatic("u", {"display_name"})}}},
        {"grdb_migrations", {{key("identifier", "TEXT", 1, true)}, {}, {automatic("pk", {"identifier"})}}},
        {"history_track_counts",
         {{key("track_id", "BLOB"), column("plays", "INTEGER", true, "0"),
           column("folded_imports", "INTEGER", true, "0"), column("newest_listen_id", "BLOB"),
           column("newest_heard_at", "DATETIME"), column("newest_source", "TEXT")},
          {},
          {automatic("pk", {"track_id"})}}},
        {"foreign_key_check_pending", {{key("id", "INTEGER")}, {}, {}}},
        {"history_folded_imports",
         {{key("listen_id", "BLOB"), column("track_id", "BLOB", true)},
          {},
          {automatic("pk", {"listen_id"}), created("idx_history_folded_imports_track", {"track_id"})}}},
    };
    // Lets the entries above stand in reading order: track_artists is written with its track_id
    // key first, but compares with artist_id first.
    for (auto& [name, table] : tables) {
        std::ranges::sort(table.indexes);
        std::ranges::sort(table.foreignKeys, {}, &ForeignKey::from);
    }
    return tables;
}

// GoogleTest builds a new fixture for each test, so no rows or applied migrations carry over from
// one test to the next.
class MigrationsTest : public testing::Test {
protected:
    // Has to stay declared before the queue: the queue's path comes from it, and members are
    // destroyed in reverse order, so the queue goes before its directory does.
    platform::TemporaryDirectory directory{"migrations-test"};
    DatabaseQueue queue{directory.path() / "tracks.sqlite", TrackDatabase::connectionConfiguration()};

    // Applies everything up to and including the named migration. Calls may follow one another
    // with later names, which lets a test insert rows at several stages of the schema.
    void migrateTo(std::string_view identifier) { TrackDatabase::migrator().migrate(queue, identifier); }
    void migrateToEnd() { TrackDatabase::migrator().migrate(queue); }
    void execute(const std::string& sql) {
        queue.writeWithoutTransaction([&](Database& db) { db.execute(sql); });
    }
    std::vector<platform::Row> fetch(const std::string& sql) {
        return queue.read([&](Database& db) { return db.fetchAll(sql); });
    }
    // T has to be a std::optional where the value may be NULL.
    template <typename T>
    T scalar(const std::string& sql) {
        return queue.read([&](Database& db) { return db.fetchScalar<T>(sql); });
    }
};

TEST_F(MigrationsTest, NewDatabaseReachesExactlyTheFinalSchema) {
    migrateToEnd();
    const auto expected = finalSchema();
    // Leaves out SQLite's internal tables, which no migration creates.
    const auto tables = fetch(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::vector<std::string> tableNames;
    for (const auto& row : tables)
        tableNames.push_back(row.get<std::string>(0));
    std::vector<std::string> expectedNames;
    for (const auto& [name, table] : expected)
        expectedNames.push_back(name);
    // Catches tables that should be gone, such as recognized_tracks. The loop below walks the
    // expected names only and would not notice an extra one.
    EXPECT_EQ(tableNames, expectedNames);

    for (const auto& [name, table] : expected) {
        const auto actual = queue.read([&](Database& db) { return readSchema(db, name); });
        EXPECT_EQ(actual.columns, table.columns) << name;
        EXPECT_EQ(actual.foreignKeys, table.foreignKeys) << name;
        EXPECT_EQ(actual.indexes, table.indexes) << name;
    }
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%DEFERRABLE%'"), 0)
        << "foreign keys are enforced immediately";
    EXPECT_EQ(TrackDatabase::migrator().appliedIdentifiers(queue).size(), 29u);
}

// The count, the last name and the count in the schema test above have to change together when a
// migration is added.
TEST_F(MigrationsTest, RegistersTheMigrationsInOrder) {
    const auto& identifiers = TrackDatabase::migrator().registeredIdentifiers();
    ASSERT_EQ(identifiers.size(), 29u);
    EXPECT_EQ(identifiers.front(), "v1_create_tables");
    EXPECT_EQ(identifiers[15], "v16_normalize_tracks_listens");
    EXPECT_EQ(identifiers.back(), "v29_add_foreign_key_watch");
    // The number in a name is its position plus one, so the entry at index 15 must start with
    // "v16_". The underscore is part of the prefix so that "v1_" does not also accept "v16_".
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        EXPECT_EQ(identifiers[index].rfind("v" + std::to_string(index + 1) + "_", 0), 0u)
            << identifiers[index];
    }
}

// Rows of the first schema run through every later migration.
TEST_F(MigrationsTest, RecognizedTracksBecomeTracksAndListens) {
    migrateTo("v1_create_tables");
    // Three recognitions of S1 and one of S2, with the values of S1 spread over its rows so that
    // the merged track must draw on several: the title from r3, the genre from r1, the earliest
    // time from r2.
    execute(
        R"(INSERT INTO recognized_tracks (id, shazam_id, recognized_at, publish_after, title, artist, genres) VALUES
        ('r1', 'S1', '2024-01-02 10:00:00.000', '2024-01-02 10:01:00.000', 'A', 'Band', '["Pop","Rock"]'),
        ('r2', 'S1', '2024-01-01 09:00:00.000', '2024-01-01 09:01:00.000', NULL, 'Band', NULL),
        ('r3', 'S1', '2024-01-03 08:00:00.000', '2024-01-03 08:01:00.000', 'B', NULL, NULL),
        ('r4', 'S2', '2024-02-01 12:00:00.000', '2024-02-01 12:01:00.000', NULL, NULL, NULL))");
    // At this stage an entry points at a recognition. The listens keep the recognition ids, so o1
    // must end up with listen_id r1.
    execute(R"(INSERT INTO channel_outbox (id, track_id, channel_id, status, attempts) VALUES
        ('o1', 'r1', 'lastfm', 'failed', 2), ('o2', 'r4', 'listenbrainz', 'pending', 0))");
    migrateToEnd();

    const auto tracks = fetch("SELECT shazam_id, title, artist, genre, first_heard_at, length(id), typeof(id)"
                              " FROM tracks ORDER BY shazam_id");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].get<std::string>("title"), "B") << "the largest title of the song";
    EXPECT_EQ(tracks[0].get<std::string>("artist"), "Band");
    EXPECT_EQ(tracks[0].get<std::optional<std::string>>("genre"), "Pop") << "the first genre of the list";
    EXPECT_EQ(tracks[0].get<std::string>("first_heard_at"), "2024-01-01 09:00:00.000");
    // The track gets a new 16-byte blob as its id instead of taking over one of the text ids r1 to
    // r3. Columns 5 and 6 are the length and typeof expressions of the query.
    EXPECT_EQ(tracks[0].get<std::int64_t>(5), 16);
    EXPECT_EQ(tracks[0].get<std::string>(6), "blob");
    // S2 has no title or artist in any row, and both columns are NOT NULL in tracks, so a
    // placeholder is stored.
    EXPECT_EQ(tracks[1].get<std::string>("title"), "Unknown");
    EXPECT_EQ(tracks[1].get<std::string>("artist"), "Unknown");
    EXPECT_EQ(tracks[1].get<std::optional<std::string>>("genre"), std::nullopt);

    const auto listens = fetch("SELECT l.id, t.shazam_id, l.recognized_at, l.source FROM listens l"
                               " JOIN tracks t ON t.id = l.track_id ORDER BY l.id");
    // Merging applies to tracks only: the four recognitions stay four listens.
    ASSERT_EQ(listens.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expectedListens{
        {"r1", "S1"}, {"r2", "S1"}, {"r3", "S1"}, {"r4", "S2"}};
    for (std::size_t index = 0; index < listens.size(); ++index) {
        EXPECT_EQ(listens[index].get<std::string>("id"), expectedListens[index].first);
        EXPECT_EQ(listens[index].get<std::string>("shazam_id"), expectedListens[index].second);
        EXPECT_EQ(listens[index].get<std::string>("source"), "localRecognition");
    }

    const auto outbox =
        fetch("SELECT id, listen_id, channel_id, status, attempts FROM channel_outbox ORDER BY id");
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].get<std::string>("id"), "o1");
    EXPECT_EQ(outbox[0].get<std::string>("listen_id"), "r1");
    EXPECT_EQ(outbox[0].get<std::string>("status"), "failed");
    EXPECT_EQ(outbox[0].get<int>("attempts"), 2);
    EXPECT_EQ(outbox[1].get<std::string>("listen_id"), "r4");
}

// Follows likes through two changes: two tables per service become one keyed by shazam_id, and
// that one is later keyed by track.
TEST_F(MigrationsTest, LovedSentimentsBecomeLikesOfTheirTrack) {
    migrateTo("v7_create_track_enrichments");
    execute(R"(INSERT INTO recognized_tracks (id, shazam_id, recognized_at, title, artist) VALUES
        ('r1', 'S1', '2024-01-01 00:00:00.000', 'Song', 'Band'),
        ('r2', 'S2', '2024-01-01 00:00:00.000', 'Other', 'Band'))");
    // S2 carries a negative sentiment in both tables and must leave no row. S9 has no recognition,
    // which matters only once sentiments need a track.
    execute(R"(INSERT INTO lastfm_track_sentiment VALUES
        ('S1', 'loved', '2024-03-01 00:00:00.000'), ('S2', 'banned', '2024-03-01 00:00:00.000'),
        ('S9', 'loved', '2024-03-01 00:00:00.000'))");
    execute(R"(INSERT INTO listenbrainz_track_sentiment VALUES
        ('S1', 'loved', '2024-04-01 00:00:00.000'), ('S2', 'hated', '2024-04-01 00:00:00.000'))");
    migrateTo("v8_unify_sentiments");
    // Joins both columns into one string so that a single scalar checks them together.
    EXPECT_EQ(
        scalar<std::string>("SELECT sentiment || ' ' || set_at FROM track_sentiments WHERE shazam_id = 'S1'"),
        "liked 2024-03-01 00:00:00.000")
        << "loved on both services keeps the Last.fm time";
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM track_sentiments"), 2)
        << "S1 and S9; others discarded";

    migrateToEnd();
    const auto likes =
        fetch("SELECT t.shazam_id, s.sentiment FROM track_sentiments s JOIN tracks t ON t.id = s.track_id");
    ASSERT_EQ(likes.size(), 1u) << "the like of a song never recognised disappears";
    EXPECT_EQ(likes[0].get<std::string>(0), "S1");
    EXPECT_EQ(likes[0].get<std::string>(1), "liked");
}

// A wide row per song becomes one row per service that has data for it. S1 gives a deezer and a
// lastfm row, S2 a listenbrainz row, and S3, which only waits in the queue, gives none: three in
// total.
TEST_F(MigrationsTest, TrackEnrichmentsBecomePerServiceEnrichments) {
    migrateTo("v13_add_deezer_columns");
    execute(R"(INSERT INTO recognized_tracks (id, shazam_id, recognized_at, title, artist) VALUES
        ('r1', 'S1', '2024-01-01 00:00:00.000', 'Song', 'Band'),
        ('r2', 'S2', '2024-01-02 00:00:00.000', 'Other', 'Band'),
        ('r3', 'S3', '2024-01-03 00:00:00.000', 'Third', 'Band'))");
    execute(R"(INSERT INTO track_enrichments (shazam_id, apple_music_id, apple_music_url, mbid, lastfm_url,
                   listenbrainz_url, enriched_at, release_year, deezer_id, deezer_url) VALUES
        ('S1', 'am1', 'https://music.apple.com/1', NULL, 'https://last.fm/s1', NULL, '2024-05-01 00:00:00.000',
         1999, 123, NULL),
        ('S2', NULL, NULL, 'mbid-2', NULL, NULL, '2024-05-02 00:00:00.000', NULL, NULL, NULL))");
    execute(R"(INSERT INTO enrichment_queue (id, track_id, created_at, updated_at) VALUES
        ('q1', 'r3', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000'))");
    migrateToEnd();

    const auto enrichments = fetch(R"(SELECT t.shazam_id, e.channel_id, e.status, e.url, e.external_id,
                                             e.release_year, e.attempts, e.last_attempt_at, e.created_at, e.updated_at
                                      FROM service_enrichments e JOIN tracks t ON t.id = e.track_id
                                      ORDER BY t.shazam_id, e.channel_id)");
    // Sorted by song and then service, so the rows are S1 deezer, S1 lastfm and S2 listenbrainz.
    ASSERT_EQ(enrichments.size(), 3u);
    EXPECT_EQ(enrichments[0].get<std::string>("channel_id"), "deezer");
    // An identifier without a link is enough for a row; the reverse holds for lastfm below, which
    // has only a link.
    EXPECT_EQ(enrichments[0].get<std::optional<std::string>>("url"), std::nullopt);
    EXPECT_EQ(enrichments[0].get<std::string>("external_id"), "123") << "the Deezer identifier as text";
    EXPECT_EQ(enrichments[0].get<int>("release_year"), 1999);
    EXPECT_EQ(enrichments[1].get<std::string>("channel_id"), "lastfm");
    EXPECT_EQ(enrichments[1].get<std::string>("url"), "https://last.fm/s1");
    EXPECT_EQ(enrichments[1].get<std::string>("status"), "completed");
    EXPECT_EQ(enrichments[1].get<int>("attempts"), 0);
    EXPECT_EQ(enrichments[1].get<std::optional<std::string>>("last_attempt_at"), std::nullopt);
    // The old table has a single time, enriched_at, which fills both timestamps, while
    // last_attempt_at stays NULL.
    EXPECT_EQ(enrichments[1].get<std::string>("created_at"), "2024-05-01 00:00:00.000");
    EXPECT_EQ(enrichments[1].get<std::string>("updated_at"), "2024-05-01 00:00:00.000");
    EXPECT_EQ(enrichments[2].get<std::string>("shazam_id"), "S2");
    EXPECT_EQ(enrichments[2].get<std::string>("channel_id"), "listenbrainz");
    EXPECT_EQ(enrichments[2].get<std::optional<std::string>>("url"), std::nullopt);
    EXPECT_EQ(enrichments[2].get<std::string>("external_id"), "mbid-2");

    // In SQL, joining with NULL gives NULL, so this string proves that both columns were carried
    // over.
    EXPECT_EQ(scalar<std::string>(
                  "SELECT apple_music_id || ' ' || apple_music_url FROM tracks WHERE shazam_id = 'S1'"),
              "am1 https://music.apple.com/1")
        << "Apple Music links move onto the track";
    EXPECT_EQ(scalar<std::optional<std::string>>("SELECT apple_music_id FROM tracks WHERE shazam_id = 'S2'"),
              std::nullopt);
}

// Starts where enrichments are already one row per service but still keyed by shazam_id, and
// publications still point at a recognition. Status and attempt count must survive as they are, so
// a failed entry does not come back as new.
TEST_F(MigrationsTest, ServiceEnrichmentsAndPublicationsFollowTheirTracksAndListens) {
    migrateTo("v15_add_enrichment_album_artwork");
    execute(R"(INSERT INTO recognized_tracks (id, shazam_id, recognized_at, title, artist) VALUES
        ('r1', 'S1', '2024-01-01 00:00:00.000', 'Song', 'Band'))");
    execute(
        R"(INSERT INTO service_enrichments (shazam_id, channel_id, status, url, attempts, created_at, updated_at,
                   album_title, artwork_url) VALUES
        ('S1', 'deezer', 'failed', NULL, 3, '2024-01-01 00:00:00.000', '2024-01-02 00:00:00.000', 'LP', 'https://a/1'),
        ('S9', 'lastfm', 'completed', 'https://x', 0, '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', NULL, NULL))");
    execute(R"(INSERT INTO channel_publications (id, track_id, channel_id, published_at, external_id) VALUES
        (x'0102', 'r1', 'lastfm', '2024-01-01 00:05:00.000', 'ext-1'))");
    migrateToEnd();

    const auto enrichments = fetch(R"(SELECT t.shazam_id, e.status, e.attempts, e.album_title, e.artwork_url
                                      FROM service_enrichments e JOIN tracks t ON t.id = e.track_id)");
    ASSERT_EQ(enrichments.size(), 1u) << "the enrichment of an unknown song disappears";
    EXPECT_EQ(enrichments[0].get<std::string>("status"), "failed");
    EXPECT_EQ(enrichments[0].get<int>("attempts"), 3);
    EXPECT_EQ(enrichments[0].get<std::string>("album_title"), "LP");
    EXPECT_EQ(enrichments[0].get<std::string>("artwork_url"), "https://a/1");

    const auto publications =
        fetch("SELECT id, listen_id, channel_id, external_id FROM channel_publications");
    ASSERT_EQ(publications.size(), 1u);
    // The publication keeps its own id; only its reference changes from recognition r1 to the
    // listen of that id.
    EXPECT_EQ(publications[0].get<platform::Blob>("id"), (platform::Blob{1, 2}));
    EXPECT_EQ(publications[0].get<std::string>("listen_id"), "r1");
    EXPECT_EQ(publications[0].get<std::string>("external_id"), "ext-1");
}

// Stops at three stages because the columns it fills exist only in parts of the sequence:
// recording_mbid, mb_enriched_at and is_imported are absent from the final schema.
TEST_F(MigrationsTest, LaterMigrationsCarryListensAndResetArtistData) {
    migrateTo("v16_normalize_tracks_listens");
    execute(R"(INSERT INTO tracks (id, shazam_id, title, artist, first_heard_at) VALUES
        (x'01', 'S1', 'Song', 'Band', '2024-01-01 00:00:00.000'))");
    execute(R"(INSERT INTO listens (id, track_id, recognized_at) VALUES
        (x'0a', x'01', '2024-01-01 00:00:00.000'), (x'0b', x'01', '2024-01-02 00:00:00.000'))");
    migrateTo("v20_add_artist_tables");
    execute(R"(UPDATE tracks SET duration = 201.5, album_title = 'LP', first_release_date = '1999-05-01',
                   recording_mbid = 'rec', mb_enriched_at = '2024-02-01 00:00:00.000')");
    execute(
        R"(INSERT INTO artists VALUES ('mb-1', 'Band'); INSERT INTO track_artists VALUES (x'01', 'mb-1'))");
    migrateTo("v24_add_listen_imported_flag");
    execute("UPDATE listens SET is_imported = 1 WHERE id = x'0b'");
    migrateToEnd();

    // Counts cannot be negative, so a sum of 0 means that both tables are empty.
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM artists") +
                  scalar<std::int64_t>("SELECT COUNT(*) FROM track_artists"),
              0);
    const auto track =
        fetch("SELECT duration, album_title, first_release_date, baseline_enriched_at FROM tracks");
    ASSERT_EQ(track.size(), 1u);
    EXPECT_DOUBLE_EQ(track[0].get<double>("duration"), 201.5);
    EXPECT_EQ(track[0].get<std::string>("album_title"), "LP");
    EXPECT_EQ(track[0].get<std::string>("first_release_date"), "1999-05-01");
    // The earlier mb_enriched_at is not taken over, so the track counts as not yet enriched,
    // although its duration and album stay.
    EXPECT_EQ(track[0].get<std::optional<std::string>>("baseline_enriched_at"), std::nullopt);
    EXPECT_EQ(
        queue.read([](Database& db) { return db.fetchColumn<std::string>("SELECT source FROM listens"); }),
        (std::vector<std::string>{"localRecognition", "localRecognition"}))
        << "the import flag is not carried over";

    // Without a source_recognition_id the row is outside the partial unique index, so many listens
    // may leave it NULL.
    execute(
        "INSERT INTO listens (id, track_id, recognized_at) VALUES (x'0c', x'01', '2024-01-03 00:00:00.000')");
    execute("INSERT INTO listens (id, track_id, recognized_at, source, source_recognition_id) VALUES"
            " (x'0d', x'01', '2024-01-04 00:00:00.000', 'shazamLibraryImport', 'shazam-1')");
    // The same recognition id is refused even though the time and the source differ from those of
    // x'0d'.
    EXPECT_THROW(execute("INSERT INTO listens (id, track_id, recognized_at, source_recognition_id) VALUES"
                         " (x'0e', x'01', '2024-01-05 00:00:00.000', 'shazam-1')"),
                 platform::DatabaseError);
    execute("INSERT INTO artists VALUES ('a1', 'Band'); INSERT INTO track_artists VALUES (x'01', 'a1')");
    execute("DELETE FROM tracks");
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM listens") +
                  scalar<std::int64_t>("SELECT COUNT(*) FROM track_artists"),
              0)
        << "deleting a track cascades";
}

// Imports of track 01 (duration 120 s) at 120.000 s and 120.001 s from its local listen, and of
// track 02 (no duration, so 60 s) in the form without milliseconds, 60.5 s from its local listen.
TEST_F(MigrationsTest, HistoryCountsStartFromTheStoredListensAndFollowEveryChange) {
    // The listens are stored before the count tables exist, so the first state checked below comes
    // from the migration's own fill and the later ones from upkeep after single writes. No recount
    // is called in between.
    migrateTo("v27_add_outbox_listen_index");
    execute("INSERT INTO tracks (id, title, artist, first_heard_at, duration) VALUES"
            " (x'01', 'Song', 'Band', '2024-01-01 00:00:00.000', 120),"
            " (x'02', 'Other', 'Band', '2024-01-01 00:00:00.000', NULL);"
            "INSERT INTO listens (id, track_id, recognized_at, source) VALUES"
            " (x'0a', x'01', '2024-01-01 10:00:00.000', 'localRecognition'),"
            " (x'0b', x'01', '2024-01-01 10:02:00.000', 'shazamLibraryImport'),"
            " (x'0c', x'01', '2024-01-01 09:57:59.999', 'shazamLibraryImport'),"
            " (x'0d', x'02', '2024-01-01 09:59:59.500', 'localRecognition'),"
            " (x'0e', x'02', '2024-01-01 10:01:00', 'shazamLibraryImport')");
    migrateToEnd();
    // Renders a track as id:plays/folded@newest listen, followed by the ids of the folded imports
    // in bare hex.
    const auto state = [&] {
        std::vector<std::string> rows;
        for (const auto& row : fetch("SELECT hex(track_id), plays, folded_imports, hex(newest_listen_id) "
                                     "FROM history_track_counts ORDER BY track_id"))
            rows.push_back(row.get<std::string>(0) + ":" + std::to_string(row.get<std::int64_t>(1)) + "/" +
                           std::to_string(row.get<std::int64_t>(2)) + "@" + row.get<std::string>(3));
        for (const auto& row : fetch("SELECT hex(listen_id) FROM history_folded_imports ORDER BY listen_id"))
            rows.push_back(row.get<std::string>(0));
        return rows;
    };
    // The window includes its limit: 0B at exactly 120.000 s is folded, 0C at 120.001 s is not. 0E
    // is 60.5 s away with a window of 60 s and stays unfolded. Plays count the folded imports too,
    // so track 01 has 3 plays, 1 of them folded.
    EXPECT_EQ(state(), (std::vector<std::string>{"01:3/1@0B", "02:2/0@0E", "0B"}));

    // A local listen takes the import it is near over; one that goes gives it back.
    execute(
        "INSERT INTO listens (id, track_id, recognized_at) VALUES (x'0f', x'01', '2024-01-01 09:58:30.000')");
    // 0F lies 30.001 s after 0C and folds it. The newest listen stays 0B, as 0F is earlier.
    EXPECT_EQ(state(), (std::vector<std::string>{"01:4/2@0B", "02:2/0@0E", "0B", "0C"}));
    execute("DELETE FROM listens WHERE id = x'0f'");
    EXPECT_EQ(state(), (std::vector<std::string>{"01:3/1@0B", "02:2/0@0E", "0B"}));
    // A longer duration widens the window; a listen moved to another track counts there.
    execute("UPDATE tracks SET duration = 61 WHERE id = x'02'");
    // 60.5 s now falls within 61 s, so changing a track alone has to re-evaluate its imports.
    EXPECT_EQ(state(), (std::vector<std::string>{"01:3/1@0B", "02:2/1@0E", "0B", "0E"}));
    execute("UPDATE listens SET track_id = x'02' WHERE id = x'0a'");
    // Track 01 has no local listen left, so 0B is given back. On track 02 the import 0E is near
    // both local listens, 60 s and 60.5 s away, and still counts as folded once.
    EXPECT_EQ(state(), (std::vector<std::string>{"01:2/0@0B", "02:3/1@0E", "0E"}));
    execute("DELETE FROM tracks WHERE id = x'02'");
    // The count row and the folded entry go as well, though no foreign key ties them to the track.
    EXPECT_EQ(state(), (std::vector<std::string>{"01:2/0@0B"}));
}

TEST_F(MigrationsTest, TheForeignKeyWatchRecordsOnlyWritesThatMayBreakAKey) {
    migrateToEnd();
    // Clears the table at the end so that whatever the setup recorded cannot satisfy the checks
    // below.
    execute("INSERT INTO tracks (id, title, artist, first_heard_at) VALUES"
            " (x'01', 'Song', 'Band', '2024-01-01 00:00:00.000'), (x'02', 'Other', 'Band', '2024-01-01 "
            "00:00:00.000');"
            "INSERT INTO listens (id, track_id, recognized_at) VALUES"
            " (x'0a', x'01', '2024-01-01 10:00:00.000'), (x'0b', x'02', '2024-01-01 10:00:00.000');"
            "INSERT INTO artists (artist_id, name) VALUES ('a1', 'Band');"
            "INSERT INTO track_artists (track_id, artist_id) VALUES (x'01', 'a1');"
            "DELETE FROM foreign_key_check_pending");
    const auto pending = [&] {
        return scalar<bool>("SELECT EXISTS (SELECT 1 FROM foreign_key_check_pending)");
    };
    // With enforcement: a cascading delete leaves nothing dangling.
    execute("DELETE FROM tracks WHERE id = x'02'");
    EXPECT_FALSE(pending());

    // Covers both sides of a key: a child inserted or changed to point at a missing parent, and a
    // parent deleted or given another id while children still refer to it. Track x'01' and artist
    // a1 are both in use, so their removal leaves dangling rows.
    const std::vector<std::string> breaking{
        "INSERT INTO listens (id, track_id, recognized_at) VALUES (x'0c', x'99', '2024-01-01 10:00:00.000')",
        "UPDATE listens SET track_id = x'99' WHERE id = x'0a'",
        "DELETE FROM tracks WHERE id = x'01'",
        "UPDATE tracks SET id = x'98' WHERE id = x'01'",
        "DELETE FROM artists",
        "INSERT INTO channel_publications (id, listen_id, channel_id, published_at) VALUES"
        " (x'c1', x'99', 'lastfm', '2024-01-01 10:00:00.000')",
    };
    for (const auto& change : breaking) {
        execute("PRAGMA foreign_keys = OFF; SAVEPOINT breaking; " + change);
        EXPECT_TRUE(pending()) << change;
        // ROLLBACK TO undoes the write and its pending entry but keeps the savepoint open. RELEASE
        // then ends the transaction, and only after that can enforcement be switched on again for
        // the next round.
        execute("ROLLBACK TO breaking; RELEASE breaking; PRAGMA foreign_keys = ON");
        EXPECT_FALSE(pending()) << change;
    }
}

// Migrations up to v15 stay applied, so a later run would resume at v16.
TEST_F(MigrationsTest, AFailingMigrationLeavesTheEarlierOnesApplied) {
    migrateTo("v15_add_enrichment_album_artwork");
    // A genre list that is not JSON makes json_extract in v16 fail.
    execute(R"(INSERT INTO recognized_tracks (id, shazam_id, recognized_at, title, artist, genres) VALUES
        ('r1', 'S1', '2024-01-01 00:00:00.000', 'Song', 'Band', 'not json'))");
    EXPECT_THROW(migrateToEnd(), platform::DatabaseError);
    EXPECT_EQ(TrackDatabase::migrator().appliedIdentifiers(queue).size(), 15u);
    // The failed migration must leave no half-made tables and no lost source rows, and the
    // connection must still enforce foreign keys afterwards.
    queue.read([](Database& db) {
        EXPECT_FALSE(db.tableExists("tracks"));
        EXPECT_TRUE(db.tableExists("recognized_tracks"));
        EXPECT_TRUE(db.fetchScalar<bool>("PRAGMA foreign_keys"));
    });
}

} // namespace
} // namespace orvell
