/*
 * Pins down the folding rules at three levels: plain text, raw bytes, and the SQL function as
 * SQLite calls it. The SQL test runs on an in-memory database and also covers an index built on
 * the function.
 */
#include "core/database/Fold.h"

#include "platform/database/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

TEST(FoldTest, RemovesCaseAndDiacriticsButKeepsEverythingElse) {
    struct Case {
        std::string text;
        std::string folded;
    };
    // The cases include a fold that lengthens the text (ß to ss), a mark that case folding itself
    // produces (İ), an accent typed as a separate combining character, and full-width letters,
    // which are lowered but not made ASCII.
    const std::vector<Case> cases{
        {"Crème Brûlée", "creme brulee"},
        {"CREME BRULEE", "creme brulee"},
        {"Café Nights", "cafe nights"},
        {"CAFÉ", "cafe"},
        {"Ångström", "angstrom"},
        {"Straße", "strasse"},
        {"İstanbul", "istanbul"},
        {"Ελληνικά", "ελληνικα"},
        {"  AC/DC — 100%!  ", "  ac/dc — 100%!  "},
        {"", ""},
        {"Beyonce\u0301", "beyonce"},
        {"東京 ＡＢＣ", "東京 ａｂｃ"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(fold(testCase.text), testCase.folded) << testCase.text;
}

TEST(FoldTest, InvalidUTF8BytesGiveNothing) {
    const std::string valid = "Mötley";
    EXPECT_EQ(foldUTF8(std::vector<std::uint8_t>(valid.begin(), valid.end())), "motley");
    // 0xff occurs nowhere in UTF-8.
    EXPECT_EQ(foldUTF8(std::vector<std::uint8_t>{0x61, 0xff, 0x62}), std::nullopt);
    // 0xc3 opens a two-byte sequence whose second byte is absent.
    EXPECT_EQ(foldUTF8(std::vector<std::uint8_t>{0xc3}), std::nullopt);
    // Empty input is valid UTF-8, so it gives an empty string and not nullopt.
    EXPECT_EQ(foldUTF8({}), "");
}

TEST(FoldTest, SqlFunctionFoldsTextAndUTF8BlobsOnly) {
    platform::DatabaseConfiguration configuration;
    // SQLite functions belong to a connection, so the function is added while the connection is
    // prepared.
    configuration.prepareDatabase = [](platform::Database& db) { db.addFunction(foldFunction()); };
    auto queue = platform::DatabaseQueue::inMemory(configuration);
    queue.writeWithoutTransaction([](platform::Database& db) {
        EXPECT_EQ(db.fetchScalar<std::string>("SELECT fold(?)", "Crème Brûlée"), "creme brulee");
        EXPECT_EQ(db.fetchScalar<std::string>("SELECT fold(CAST(? AS BLOB))", "ÉTÉ"), "ete");
        EXPECT_EQ(db.fetchScalar<std::optional<std::string>>("SELECT fold(x'61ff')"), std::nullopt);
        EXPECT_EQ(db.fetchScalar<std::optional<std::string>>("SELECT fold(NULL)"), std::nullopt);
        EXPECT_EQ(db.fetchScalar<std::optional<std::string>>("SELECT fold(42)"), std::nullopt);
        EXPECT_EQ(db.fetchScalar<std::optional<std::string>>("SELECT fold(4.5)"), std::nullopt);
        // The function is registered for one argument, so SQLite rejects the statement itself.
        EXPECT_THROW(db.fetchScalar<std::string>("SELECT fold('a', 'b')"), platform::DatabaseError);

        // Deterministic, so it may serve an index.
        db.execute("CREATE TABLE t (title TEXT); CREATE INDEX idx_t_fold ON t (fold(title))");
        db.execute("INSERT INTO t VALUES ('Café'), ('cafe'), ('Cafés')");
        // "Café" and "cafe" fold to the same text; "Cafés" folds to "cafes" and is left out here,
        // but the pattern below matches all three.
        EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM t WHERE fold(title) = 'cafe'"), 2);
        EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM t WHERE fold(title) LIKE ?", "%caf%"),
                  3);
    });
}

} // namespace
} // namespace orvell
