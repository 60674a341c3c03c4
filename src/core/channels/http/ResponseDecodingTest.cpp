/*
 * Runs small JSON bodies through decodeJSONResponse with a sample decoder and checks the fields
 * read or the error thrown. ok builds the response and decodeRecord calls the field readers; a
 * shape error they raise must arrive as an HttpRequestError that still carries the body. Further
 * tests call the empty-body rule, the header check and the error's text directly.
 */
#include "core/channels/http/ResponseDecoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;

struct Record {
    bool valid;
    std::optional<std::string> name;
    std::int64_t count;
};

// Braced initialisers run in the order written, so `valid` is checked before `name` and `count`.
Record decodeRecord(const json& object) {
    return {.valid = requiredBool(object, "valid"),
            .name = optionalString(object, "name"),
            .count = requiredInteger(object, "count")};
}

platform::HttpResponse ok(std::string body, int status = 200) {
    return {.status = status, .body = std::move(body)};
}

TEST(ResponseDecoding, ReadsRequiredAndOptionalFieldsIgnoringOthers) {
    const auto record =
        decodeJSONResponse<Record>(ok(R"({"valid":true,"count":3,"extra":[1]})"), decodeRecord);
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.name, std::nullopt);
    EXPECT_EQ(record.count, 3);
    EXPECT_EQ(decodeJSONResponse<Record>(ok(R"({"valid":false,"count":1,"name":null})"), decodeRecord).name,
              std::nullopt);
}

TEST(ResponseDecoding, FailsTheWholeAnswerOnAMissingOrMistypedField) {
    // The first two fail before decoding starts, "[]" because the readers need an object, and the
    // others on a missing, null or mistyped field. 18446744073709551615 is an integer but exceeds
    // the signed 64-bit maximum, 9223372036854775807.
    const std::vector<std::string> bodies{
        "",
        "not json",
        "[]",
        R"({"count":3})",
        R"({"valid":null,"count":3})",
        R"({"valid":"true","count":3})",
        R"({"valid":true,"count":1.5})",
        R"({"valid":true,"count":"3"})",
        R"({"valid":true,"count":18446744073709551615})",
        R"({"valid":true,"count":3,"name":42})",
    };
    for (const auto& body : bodies) {
        try {
            decodeJSONResponse<Record>(ok(body), decodeRecord);
            ADD_FAILURE() << body << " must not decode";
        } catch (const HttpRequestError& error) {
            EXPECT_EQ(error.kind(), HttpRequestError::Kind::decodingFailed) << body;
            // The response had status 200, yet a decoding failure reports no status code; the
            // response itself stays reachable through response().
            EXPECT_FALSE(error.statusCode()) << body;
            EXPECT_EQ(error.response()->body, body);
        }
    }
}

TEST(ResponseDecoding, AnEmptyBodyAnswersASubmissionOnlyUnderNoContent) {
    EXPECT_NO_THROW(requireBodyUnlessNoContent(ok("", 204)));
    EXPECT_NO_THROW(requireBodyUnlessNoContent(ok("", 205)));
    EXPECT_NO_THROW(requireBodyUnlessNoContent(ok("ok")));
    EXPECT_THROW(requireBodyUnlessNoContent(ok("")), HttpRequestError);
    // 201 is a success as well, but an empty body under it fails just as it does under 200.
    EXPECT_THROW(requireBodyUnlessNoContent(ok("", 201)), HttpRequestError);
}

TEST(ResponseDecoding, HeaderValuesWithControlCharactersAreUnsafe) {
    EXPECT_TRUE(isSafeHeaderValue("0123-abcd_token"));
    EXPECT_TRUE(isSafeHeaderValue(""));
    // The two bytes of "é" lie above 0x7F and are no control characters.
    EXPECT_TRUE(isSafeHeaderValue("caf\xC3\xA9"));
    // The explicit length 3 keeps the zero byte; without it the string would end after "a".
    const std::vector<std::string> unsafe{"abc\r\nX-Injected: 1", "abc\n", "a\tb", std::string("a\0b", 3),
                                          "a\x7F"};
    for (const auto& text : unsafe) {
        EXPECT_FALSE(isSafeHeaderValue(text));
    }
}

TEST(HttpRequestErrorText, OffersTheServersBodyOnlyAsReadableText) {
    const auto error = [](std::string body) {
        return HttpRequestError::unacceptableStatus({.status = 400, .body = std::move(body)});
    };
    EXPECT_EQ(error("bad listen").responseText(), "bad listen");
    EXPECT_EQ(error("").responseText(), std::nullopt);
    // The byte 0xFF cannot occur in UTF-8, so this body is not offered as text.
    EXPECT_EQ(error("\xFF\xFE").responseText(), std::nullopt);
    EXPECT_EQ(error("").description(), "Response status code was unacceptable: 400.");
    EXPECT_EQ(
        HttpRequestError::transport(platform::HttpError(platform::HttpErrorCode::timedOut)).responseText(),
        std::nullopt);
}

} // namespace
} // namespace orvell
