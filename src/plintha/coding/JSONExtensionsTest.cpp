/*
 * Decodes files written into a temporary directory and checks which error case each kind of
 * failure ends in. Names are refused or not found before anything is read, while contents fail
 * later, in parsing or in conversion. A helper turns the thrown error into a value, so one table
 * can cover the failures.
 */
#include "plintha/coding/JSONExtensions.h"

#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace plintha {
namespace {

struct Catalogue {
    std::vector<std::string> titles;
};

// at() throws for a missing key and get_to() for a value of another type; decodeResource turns
// both into its decoding error.
void from_json(const nlohmann::json& json, Catalogue& catalogue) {
    json.at("titles").get_to(catalogue.titles);
}

class JSONExtensionsTest : public testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // a test reads them. It creates no folders: "sub" must exist before "sub/nested.json" is
    // written.
    void write(const std::string& name, const std::string& contents) {
        std::ofstream(resources_.path() / name) << contents;
    }

    JSONDecoderCustomError errorDecoding(const std::string& file) {
        try {
            decodeResource<Catalogue>(resources_.path(), file);
        } catch (const JSONDecoderCustomError& error) {
            return error;
        }
        ADD_FAILURE() << file << " decoded";
        // ADD_FAILURE does not return, so a value is still needed here; it equals no entry of the
        // table below.
        return {JSONDecoderCustomError::Case::unableToLoadJSONFile, ""};
    }

    platform::TemporaryDirectory resources_;
};

TEST_F(JSONExtensionsTest, DecodesAResourceFile) {
    write("catalogue.json", R"({"titles": ["Jóga", "Bachelorette"]})");

    EXPECT_EQ(decodeResource<Catalogue>(resources_.path(), "catalogue.json").titles,
              (std::vector<std::string>{"Jóga", "Bachelorette"}));
}

TEST_F(JSONExtensionsTest, EachFailureNamesTheFile) {
    using Case = JSONDecoderCustomError::Case;
    write("broken.json", R"({"titles": [)");
    // Valid JSON, unlike broken.json, but a string where a list is expected, so it fails in
    // from_json rather than in parse().
    write("wrong.json", R"({"titles": "Jóga"})");
    std::filesystem::create_directory(resources_.path() / "folder.json");
    std::filesystem::create_directory(resources_.path() / "sub");
    // This file exists, so its failure comes from the separator in the name and not from a missing
    // file.
    write("sub/nested.json", R"({"titles": []})");

    const std::pair<std::string, Case> cases[] = {
        {"missing.json", Case::unableToLocateJSONFile},  {"catalogue", Case::unableToLocateJSONFile},
        {"folder.json", Case::unableToLocateJSONFile},   {"sub/nested.json", Case::unableToLocateJSONFile},
        {"../etc/passwd", Case::unableToLocateJSONFile}, {"", Case::unableToLocateJSONFile},
        {"broken.json", Case::unableToDecodeJSONFile},   {"wrong.json", Case::unableToDecodeJSONFile},
    };
    for (const auto& [file, errorCase] : cases) {
        EXPECT_EQ(errorDecoding(file), JSONDecoderCustomError(errorCase, file)) << file;
    }
}

TEST(JSONDecoderCustomErrorTest, CarriesKeyAndEnglishText) {
    const JSONDecoderCustomError error(JSONDecoderCustomError::Case::unableToDecodeJSONFile, "songs.json");

    EXPECT_EQ(error.localizationKey(), "plintha.error.jsonDecoder.unableToDecodeJSONFile");
    EXPECT_EQ(error.englishText(), "Unable to decode the JSON file “songs.json”.");
    EXPECT_EQ(error.what(), error.englishText());
}

} // namespace
} // namespace plintha
