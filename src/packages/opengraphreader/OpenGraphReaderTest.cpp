/*
 * Covers the reader in three steps: parse() on literal pages, the typed properties of the response
 * it gives, and fetch() against a local HTTP server. The parse table compares the whole map, so a
 * surplus key fails as surely as a missing one. The fetch tests use the real HTTP client, so
 * redirects, statuses and failed connections take the same path as in use.
 */
#include "packages/opengraphreader/OpenGraphReader.h"

#include "packages/opengraphreader/OpenGraphError.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/http/testing/TestHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace opengraphreader {
namespace {

using Values = std::vector<std::string>;
using ::testing::ElementsAre;

// One page and its expected properties; `name` becomes part of the test's name, so it must be
// unique and hold only letters and digits.
struct ParseCase {
    const char* name;
    std::string html;
    // What `source` holds, entry for entry.
    std::map<std::string, Values> source;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, collectsEveryMetaElementAndTheTitle) {
    EXPECT_EQ(OpenGraphReader::parse(GetParam().html).source, GetParam().source);
}

// Every expected map has a "title", even for the empty text, because parse() sets it after the
// walk; that is also why a meta element named "title" loses its content to the document title. In
// metaInBodyAndSvgTitleIgnored only the SVG title is passed over, as it is outside the HTML
// namespace; the meta element in the body is collected.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ParseTable,
    ::testing::Values(
        ParseCase{"emptyText", "", {{"title", {""}}}},
        ParseCase{"missingTitle",
                  R"(<html><head><meta property="og:title" content="Song"></head></html>)",
                  {{"og:title", {"Song"}}, {"title", {""}}}},
        ParseCase{"documentTitleCollapsesWhiteSpace",
                  "<title>\n  Night \t Drive  </title>",
                  {{"title", {"Night Drive"}}}},
        ParseCase{"duplicateMetaKeepsDocumentOrder",
                  R"(<meta property="og:image" content="https://a.example/1.png">)"
                  R"(<meta property="og:image" content="https://a.example/2.png">)",
                  {{"og:image", {"https://a.example/1.png", "https://a.example/2.png"}}, {"title", {""}}}},
        ParseCase{"propertyWinsOverName",
                  R"(<meta property="og:description" name="description" content="both">)"
                  R"(<meta name="description" content="by name">)",
                  {{"og:description", {"both"}}, {"description", {"by name"}}, {"title", {""}}}},
        ParseCase{"nameTitleIsReplacedByTheDocumentTitle",
                  R"(<title>Page</title><meta name="title" content="Meta title">)",
                  {{"title", {"Page"}}}},
        ParseCase{"elementWithoutKeyOrContentGoesUnderTheEmptyKey",
                  R"(<meta charset="utf-8"><meta property="og:type" content="">)",
                  {{"", {""}}, {"og:type", {""}}, {"title", {""}}}},
        ParseCase{"keysAreExact",
                  R"(<meta property="OG:TITLE" content="Loud"><meta property="og:title" content=" spaced ">)",
                  {{"OG:TITLE", {"Loud"}}, {"og:title", {" spaced "}}, {"title", {""}}}},
        ParseCase{
            "metaInBodyAndSvgTitleIgnored",
            R"(<body><svg><title>icon</title></svg><meta property="og:site_name" content="Site"></body>)",
            {{"og:site_name", {"Site"}}, {"title", {""}}}},
        ParseCase{
            "entitiesDecoded",
            R"(<title>Rock &amp; Roll</title><meta property="og:title" content="Caf&eacute; &#x1F3B5;">)",
            {{"og:title", {"Café 🎵"}}, {"title", {"Rock & Roll"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the three ways to read a key: the first value, all values, and the first value only if it
// is a URL.
TEST(OpenGraphResponse, typedPropertiesReadTheFirstValueOfTheirKey) {
    const auto response =
        OpenGraphReader::parse(R"(<title>Doc</title>)"
                               R"(<meta property="og:image" content="https://a.example/1.png">)"
                               R"(<meta property="og:image" content="/relative.png">)"
                               R"(<meta property="og:image:secure_url" content="not a url">)"
                               R"(<meta property="og:locale:alternate" content="de_DE">)"
                               R"(<meta property="og:locale:alternate" content="fr_FR">)"
                               R"(<meta name="description" content="plain">)");
    EXPECT_EQ(response.title(), "Doc");
    EXPECT_EQ(response.imageURL(), "https://a.example/1.png");
    EXPECT_EQ(response.arrayValue("og:image"), (Values{"https://a.example/1.png", "/relative.png"}));
    // The typed property refuses a text that is no URL, while stringValue() below still hands it
    // out as written.
    EXPECT_EQ(response.imageSecureURL(), std::nullopt);
    EXPECT_EQ(response.stringValue("og:image:secure_url"), "not a url");
    EXPECT_EQ(response.localeAlternate(), (Values{"de_DE", "fr_FR"}));
    // The page has only a plain "description", and the typed property reads "og:description"
    // without falling back to it.
    EXPECT_EQ(response.description(), std::nullopt);
    EXPECT_EQ(response.stringValue("description"), "plain");
    // An absent key gives nothing, not an empty list.
    EXPECT_EQ(response.arrayValue("og:video"), std::nullopt);
}

// The order on the page does not matter: the two titles are stored under different keys, and
// title() asks for "og:title" first.
TEST(OpenGraphResponse, ogTitleWinsOverTheDocumentTitle) {
    const auto response =
        OpenGraphReader::parse(R"(<title>Doc</title><meta property="og:title" content="OG">)");
    EXPECT_EQ(response.title(), "OG");
}

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

// What strtod accepts counts, so a sign, an exponent and hexadecimal are read: "-1.5e2" is -150
// and "0x10" is 16. "1200px", "1200 " and "1,5" fail because the conversion stops before the end
// of the text, " 1200" because a leading blank is refused beforehand.
TEST(OpenGraphResponse, numbersMustBeWholeTexts) {
    const std::vector<NumberCase> cases{
        {"1200", 1200.0},        {"-1.5e2", -150.0},       {"+7", 7.0},
        {"0x10", 16.0},          {"1200px", std::nullopt}, {" 1200", std::nullopt},
        {"1200 ", std::nullopt}, {"", std::nullopt},       {"1,5", std::nullopt}};
    for (const auto& [text, value] : cases) {
        const OpenGraphResponse response{{{"og:image:width", {text}}}};
        EXPECT_EQ(response.imageWidth(), value) << '"' << text << '"';
    }
    // "inf" is a number to strtod too, so whoever uses a width or height must be ready for a value
    // that is not finite.
    const OpenGraphResponse infinite{{{"og:image:height", {"inf"}}}};
    ASSERT_TRUE(infinite.imageHeight());
    EXPECT_TRUE(std::isinf(*infinite.imageHeight()));
}

// None of the 20,000 elements is closed, so each opens inside the one before. That would make a
// recursive walk very deep, and the parser's record of errors very large if it were kept.
TEST(OpenGraphReader, deeplyNestedPagesNeitherExhaustTheStackNorTheMemory) {
    std::string html;
    for (int i = 0; i < 20'000; ++i)
        html += "<div>";
    html += R"(<meta property="og:title" content="deep">)";
    EXPECT_EQ(OpenGraphReader::parse(html).title(), "deep");
}

// Each test gets a new fixture and so a new server, so handlers set in one test do not reach
// another.
class OpenGraphFetch : public ::testing::Test {
protected:
    OpenGraphReader reader{std::make_shared<platform::CurlHttpClient>()};
    platform::TestHttpServer server;

    std::string url(const std::string& path) const { return server.baseUrl() + path; }
};

// The client has to follow the redirect itself: a redirect status handed to the reader would be
// outside 200 to 299 and end as fetchError.
TEST_F(OpenGraphFetch, readsThePageOfA2xxAnswerAfterRedirects) {
    server.server().Get(
        "/old", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/page"); });
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<meta property="og:title" content="Moved">)", "text/html");
    });
    EXPECT_EQ(reader.fetch(url("/old")).title(), "Moved");
}

TEST_F(OpenGraphFetch, errorStatusesFailWithoutParsing) {
    for (const int status : {404, 500}) {
        server.server().Get("/status", [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            // The body holds a readable title, so only the status can be the reason for the
            // failure.
            response.set_content(R"(<meta property="og:title" content="Error page">)", "text/html");
        });
        // Caught by hand because EXPECT_THROW would check the type alone and not the case. An
        // exception of another type leaves the test body and fails the test.
        try {
            reader.fetch(url("/status"));
            ADD_FAILURE() << "status " << status << " was read";
        } catch (const OpenGraphError& error) {
            EXPECT_EQ(error.errorCase(), OpenGraphError::Case::fetchError);
        }
    }
}

// Both pages declare Latin-1. In the first, the byte E9 would open a three-byte UTF-8 sequence but
// "<" follows, so the body is refused; the second holds only ASCII bytes, which are valid UTF-8,
// and is read.
TEST_F(OpenGraphFetch, aBodyThatIsNotUTF8FailsWhateverItDeclares) {
    server.server().Get("/latin1", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<meta charset=\"iso-8859-1\"><title>Caf\xe9</title>",
                             "text/html; charset=iso-8859-1");
    });
    server.server().Get("/ascii", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<meta charset=\"iso-8859-1\"><title>Cafe</title>",
                             "text/html; charset=iso-8859-1");
    });
    try {
        reader.fetch(url("/latin1"));
        ADD_FAILURE() << "a Latin-1 page was read";
    } catch (const OpenGraphError& error) {
        EXPECT_EQ(error.errorCase(), OpenGraphError::Case::invalidResponse);
    }
    EXPECT_EQ(reader.fetch(url("/ascii")).title(), "Cafe");
}

// No response arrives, so none of the reader's own checks run and the client's exception reaches
// the caller without becoming an OpenGraphError.
TEST_F(OpenGraphFetch, aFailedTransferIsPassedOnUnchanged) {
    const auto closedPort = "http://127.0.0.1:1/";
    EXPECT_THROW(reader.fetch(closedPort), platform::HttpError);
}

} // namespace
} // namespace opengraphreader
