/*
 * Checks the choice of the bundle folder and the reading of its tables against real files in a
 * temporary directory. Each test builds its folders with makeBundle() and calls resolve() or
 * load() directly, so the once-only ensureLoaded() and the shared localisation stay out of play.
 */
#include "ui/updates/TollvaneUIResources.h"

#include "platform/l10n/Localized.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvell {
namespace {

class TollvaneUIResourcesTest : public testing::Test {
protected:
    std::filesystem::path makeBundle(const std::filesystem::path& folder) {
        const auto bundle = folder / TollvaneUIResources::bundleName;
        std::filesystem::create_directories(bundle);
        return bundle;
    }
    platform::TemporaryDirectory directory{"tollvane-ui"};
};

TEST_F(TollvaneUIResourcesTest, TheFirstCandidateFolderWithTheBundleWins) {
    const auto first = directory.path() / "share";
    const auto second = directory.path() / "bin";
    std::filesystem::create_directories(first);
    const auto bundle = makeBundle(second);
    // The folder "share" exists but holds no bundle yet, so the search has to go on to "bin".
    EXPECT_EQ(TollvaneUIResources::resolve({std::nullopt, first, second}), bundle);
    // makeBundle() runs before resolve() is entered, so now both folders hold a bundle and only
    // their order decides.
    EXPECT_EQ(TollvaneUIResources::resolve({makeBundle(first).parent_path(), second}),
              first / "Tollvane_TollvaneUI.bundle");
    EXPECT_EQ(TollvaneUIResources::resolve({std::nullopt, directory.path() / "missing"}), std::nullopt);
}

TEST_F(TollvaneUIResourcesTest, TranslationsOfTheLocaleAndItsLanguageAreUsedAndMissingKeysStayEnglish) {
    const auto bundle = makeBundle(directory.path());
    std::ofstream(bundle / "de.json") << R"({"updates.center.title": "Softwareaktualisierung"})";
    std::ofstream(bundle / "de_AT.json") << R"({"updates.banner.checking": "Suche nach Updates"})";
    std::ofstream(bundle / "fr.json") << "not json";
    auto german = std::make_shared<platform::Localization>("de_AT");
    TollvaneUIResources::load(bundle, *german);
    EXPECT_EQ(german->translation("updates.center.title"), "Softwareaktualisierung");
    EXPECT_EQ(german->translation("updates.banner.checking"), "Suche nach Updates");
    EXPECT_EQ(german->translation("updates.banner.unknown"), std::nullopt);

    auto french = std::make_shared<platform::Localization>("fr_FR");
    // fr.json does not parse and fr_FR.json does not exist; load() must return normally and leave
    // the key without a text.
    TollvaneUIResources::load(bundle, *french);
    EXPECT_EQ(french->translation("updates.center.title"), std::nullopt);
}

} // namespace
} // namespace orvell
