/*
 * Checks how a channel instance classifies and shows its name, and how it is kept in the database.
 * The naming test needs no database; the storage tests write through the record functions or raw
 * SQL, then read records back or look at the stored text. The last tests install a German
 * localization and compare shown names with stored ones. A helper builds the instances with a
 * fixed creation time, so whole records can be compared for equality.
 */
#include "core/database/ChannelInstance.h"

#include "core/database/Record.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "platform/l10n/Localization.h"
#include "platform/l10n/testing/ScopedLocalization.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace orvell {
namespace {

using testing::date;

// The ID is the type's raw value, so two instances of one type made here share an ID. The creation
// time is 2023-11-14 22:13:20 UTC, the same moment that the raw SQL below spells out as text.
ChannelInstance instance(ChannelType type, std::string displayName) {
    return ChannelInstance{.instanceID = ChannelInstanceID{std::string(rawValue(type))},
                           .channelType = type,
                           .displayName = std::move(displayName),
                           .createdAt = date(1'700'000'000'000)};
}

TEST(ChannelInstanceTest, DisplayNameKind) {
    using Kind = std::optional<ChannelInstance::DisplayNameKind>;
    using Generated = ChannelInstance::GeneratedName;
    // A default name has to match the type's own name exactly, so "Maloja" on a spotify instance
    // has no kind. A generated name is the default name, one space and a decimal number from 2 up,
    // without sign, leading zero or trailing text. The number must fit a signed 64-bit integer:
    // 9223372036854775807 is accepted, while one more yields no kind instead of a wrapped number.
    const struct {
        ChannelType type;
        std::string name;
        Kind kind;
    } cases[] = {
        {ChannelType::maloja, "Maloja", ChannelInstance::DefaultName{}},
        {ChannelType::maloja, "Maloja 2", Generated{2}},
        {ChannelType::maloja, "Maloja 10", Generated{10}},
        {ChannelType::maloja, "Maloja 9223372036854775807", Generated{9'223'372'036'854'775'807}},
        {ChannelType::files, "Local Files 3", Generated{3}},
        {ChannelType::maloja, "Maloja 1", std::nullopt},
        {ChannelType::maloja, "Maloja 0", std::nullopt},
        {ChannelType::maloja, "Maloja 02", std::nullopt},
        {ChannelType::maloja, "Maloja +2", std::nullopt},
        {ChannelType::maloja, "Maloja -2", std::nullopt},
        {ChannelType::maloja, "Maloja 2a", std::nullopt},
        {ChannelType::maloja, "Maloja  2", std::nullopt},
        {ChannelType::maloja, "Maloja ", std::nullopt},
        {ChannelType::maloja, "Maloja2", std::nullopt},
        {ChannelType::maloja, "Maloja 9223372036854775808", std::nullopt},
        {ChannelType::maloja, "maloja", std::nullopt},
        {ChannelType::maloja, "My Maloja", std::nullopt},
        {ChannelType::spotify, "Maloja", std::nullopt},
        {ChannelType::lastfm, "Last.fm", ChannelInstance::DefaultName{}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(instance(testCase.type, testCase.name).displayNameKind(), testCase.kind)
            << rawValue(testCase.type) << " named '" << testCase.name << "'";
    }
}

class ChannelInstanceStorageTest : public ::testing::Test {
protected:
    testing::RecordsTestDatabase database;

    // Reads the column as plain text, bypassing record decoding, so a fault shared by writing and
    // reading cannot hide. The query has no condition and is meant for a table with a single row.
    std::string storedConfig() {
        return database.queue().read([](platform::Database& db) {
            return db.fetchScalar<std::string>("SELECT config FROM channel_instances");
        });
    }
};

TEST_F(ChannelInstanceStorageTest, StoresTheConfigurationAsAJSONObjectOfTexts) {
    auto stored = instance(ChannelType::activitypub, "Mastodon / ActivityPub");
    stored.config = {{"autoPostEnabled", "true"}, {"visibility", "unlisted"}, {"quote", "say \"hi\""}};
    database.insert(stored);

    // The exact text is compared, so key order counts: "quote" is set last but expected before
    // "visibility". The value "true" stays a quoted text and does not become a JSON boolean.
    EXPECT_EQ(storedConfig(), R"({"autoPostEnabled":"true","quote":"say \"hi\"","visibility":"unlisted"})");
    EXPECT_EQ(database.fetchAll<ChannelInstance>(), std::vector{stored});
}

TEST_F(ChannelInstanceStorageTest, AnEmptyConfigurationIsStoredAsAnEmptyObject) {
    const auto stored = instance(ChannelType::files, "Local Files");
    database.insert(stored);

    // Writing gives an object even for no keys, never NULL, although reading accepts NULL too.
    EXPECT_EQ(storedConfig(), "{}");
    EXPECT_EQ(database.fetchAll<ChannelInstance>(), std::vector{stored});
}

TEST_F(ChannelInstanceStorageTest, AMissingOrNullConfigurationReadsAsEmpty) {
    database.queue().write([](platform::Database& db) {
        // Raw SQL is needed to get a NULL configuration into the table. The timestamp has no
        // fraction of a second and must still decode to the same date.
        db.execute("INSERT INTO channel_instances (instance_id, channel_type, display_name, is_enabled, "
                   "config, sort_order, created_at) VALUES ('deezer', 'deezer', 'Deezer', 1, NULL, 4, "
                   "'2023-11-14 22:13:20')");
    });

    const auto expected = ChannelInstance{.instanceID = ChannelInstanceID{"deezer"},
                                          .channelType = ChannelType::deezer,
                                          .displayName = "Deezer",
                                          .isEnabled = true,
                                          .config = {},
                                          .sortOrder = 4,
                                          .createdAt = date(1'700'000'000'000)};
    EXPECT_EQ(database.fetchAll<ChannelInstance>(), std::vector{expected});
    // Here the column is absent from the result altogether, which must decode just like the NULL
    // above.
    const auto withoutConfig = database.queue().read([](platform::Database& db) {
        return fetchRecords<ChannelInstance>(db,
                                             "SELECT instance_id, channel_type, display_name, is_enabled, "
                                             "sort_order, created_at FROM channel_instances");
    });
    EXPECT_EQ(withoutConfig, std::vector{expected});
}

TEST_F(ChannelInstanceStorageTest, RowsThatDoNotDecodeFailTheRead) {
    // Each row breaks a single column: a type in the wrong letter case, a JSON array for the
    // object, a boolean for a text value, cut-off JSON, and a date that cannot be parsed.
    const std::string rows[] = {
        "('x', 'LastFM', 'A', 1, '{}', 0, '2023-11-14 22:13:20.000')",
        "('x', 'lastfm', 'A', 1, '[\"a\"]', 0, '2023-11-14 22:13:20.000')",
        "('x', 'lastfm', 'A', 1, '{\"enabled\":true}', 0, '2023-11-14 22:13:20.000')",
        "('x', 'lastfm', 'A', 1, '{', 0, '2023-11-14 22:13:20.000')",
        "('x', 'lastfm', 'A', 1, '{}', 0, 'yesterday')",
    };
    for (const auto& row : rows) {
        database.queue().write([&](platform::Database& db) {
            db.execute("DELETE FROM channel_instances");
            // Without a column list the values rely on the table's column order and count, so a
            // schema change must be followed here. The insert stands outside the expectation
            // below, so a row refused by the database fails the test and cannot pass for a
            // decoding error.
            db.execute("INSERT INTO channel_instances VALUES " + row);
        });
        EXPECT_THROW(database.fetchAll<ChannelInstance>(), platform::DatabaseError) << row;
    }
}

TEST_F(ChannelInstanceStorageTest, DisplayNamesAreUnique) {
    // The two instances differ in type and ID, which leaves the shared display name as the cause
    // of the refusal.
    database.insert(instance(ChannelType::maloja, "Scrobbles"));
    auto second = instance(ChannelType::spotify, "Scrobbles");

    EXPECT_THROW(database.insert(second), platform::DatabaseError);
    second.displayName = "Spotify";
    database.insert(second);
    auto renamed = second;
    renamed.displayName = "Scrobbles";
    // An update is held to the same rule as an insert; the count below shows that both stored rows
    // remain.
    EXPECT_THROW(database.queue().write([&](platform::Database& db) { updateRecord(db, renamed); }),
                 platform::DatabaseError);
    EXPECT_EQ(database.fetchAll<ChannelInstance>().size(), 2U);
}

class LocalizedDisplayNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto german = std::make_shared<platform::Localization>("de_DE");
        // Type labels are translated for four types only. In the pattern, {0} takes the label and
        // {1} the number, so "Local Files 2" is shown as "Lokale Dateien Nr. 2".
        german->addTranslations("de", {{"channel.type.localFiles", "Lokale Dateien"},
                                       {"channel.type.customRockskyInstance", "Eigene Rocksky-Instanz"},
                                       {"channel.type.shortcuts", "Kurzbefehle"},
                                       {"channel.type.listenBrainzCompatible", "ListenBrainz-kompatibel"},
                                       {"channel.instance.generatedDisplayName %@ %lld", "{0} Nr. {1}"}});
        localization.emplace(german);
    }
    void TearDown() override { localization.reset(); }

    std::optional<platform::ScopedLocalization> localization;
};

TEST_F(LocalizedDisplayNameTest, DefaultAndGeneratedNamesAreShownWithTheLocalizedLabel) {
    // Names are recognized by the untranslated default, so a stored "Lokale Dateien" is a custom
    // name and is shown as it stands, as is "Local Files 02". Maloja keeps its label, but its
    // generated names still go through the German pattern.
    const struct {
        ChannelType type;
        std::string name;
        std::string shown;
    } cases[] = {
        {ChannelType::files, "Local Files", "Lokale Dateien"},
        {ChannelType::files, "Local Files 2", "Lokale Dateien Nr. 2"},
        {ChannelType::files, "Local Files 02", "Local Files 02"},
        {ChannelType::files, "Lokale Dateien", "Lokale Dateien"},
        {ChannelType::customRocksky, "Custom Rocksky instance 3", "Eigene Rocksky-Instanz Nr. 3"},
        {ChannelType::maloja, "Maloja", "Maloja"},
        {ChannelType::maloja, "Maloja 2", "Maloja Nr. 2"},
        {ChannelType::maloja, "Maloja 1", "Maloja 1"},
        {ChannelType::maloja, "maloja", "maloja"},
        {ChannelType::shortcuts, "Shortcuts", "Kurzbefehle"},
        {ChannelType::lbCompatible, "ListenBrainz-compatible 4", "ListenBrainz-kompatibel Nr. 4"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(instance(testCase.type, testCase.name).localizedDisplayName(), testCase.shown)
            << testCase.name;
    }
}

TEST_F(LocalizedDisplayNameTest, OnlyTheFourGenericTypesChangeWithTheLocale) {
    for (const auto type : allCases<ChannelType>()) {
        // A type that newly gets a translated label belongs both in this condition and in the
        // translations of the fixture.
        const bool translated = type == ChannelType::files || type == ChannelType::customRocksky ||
                                type == ChannelType::shortcuts || type == ChannelType::lbCompatible;
        EXPECT_EQ(localizedLabel(type) != defaultDisplayName(type), translated) << rawValue(type);
    }
    // Replaces the German localization within the same scope. With no translations added, labels
    // must equal the default names and a generated name must come out in its stored form.
    localization->use(std::make_shared<platform::Localization>("en_US"));
    for (const auto type : allCases<ChannelType>())
        EXPECT_EQ(localizedLabel(type), defaultDisplayName(type));
    EXPECT_EQ(instance(ChannelType::files, "Local Files 12").localizedDisplayName(), "Local Files 12");
}

} // namespace
} // namespace orvell
