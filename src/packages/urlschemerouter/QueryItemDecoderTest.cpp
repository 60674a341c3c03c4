/*
 * Tests the path from query text to typed values and back. Most cases build a decoder from a
 * literal query with parseQueryItems, so splitting and percent-decoding are exercised along with
 * the conversions. Failures are compared by kind rather than by message. The last test feeds the
 * encoder's items straight into a decoder, which ties the two date formats together.
 */
#include "packages/urlschemerouter/QueryItemDecoder.h"
#include "packages/urlschemerouter/QueryItemEncoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace urlschemerouter {
namespace {

using Kind = QueryItemDecodingError::Kind;

// Runs the call and returns the kind of the decoding error it throws. When nothing is thrown,
// ADD_FAILURE has already failed the test, so the returned kind is only a filler, even for callers
// that expect dataCorrupted. Exceptions of other types pass through.
Kind failureKind(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const QueryItemDecodingError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return Kind::dataCorrupted;
}

TEST(QueryItemTest, ParsesDecodesAndKeepsOrder) {
    // Covers the three forms side by side: "a" has no value, "c=" has an empty one, and "&&" adds
    // no item. "%26" turns into "&" only after the split, so it stays inside the value of "d".
    EXPECT_EQ(parseQueryItems("b=2&a&&c=&d=x%20y%26z+w"),
              (QueryItems{{"b", "2"}, {"a", std::nullopt}, {"c", ""}, {"d", "x y&z+w"}}));
    EXPECT_EQ(encodeQueryItems({{"errorMessage", "Required \"code\" & more"}, {"flag", std::nullopt}}),
              "errorMessage=Required%20%22code%22%20%26%20more&flag");
}

TEST(QueryItemTest, MalformedEscapesStayAsWritten) {
    // An escape needs two hexadecimal digits; "%zz", "%4" and a lone "%" lack them and are kept,
    // in names as in values.
    EXPECT_EQ(parseQueryItems("a=%zz&b=%4&%=%"), (QueryItems{{"a", "%zz"}, {"b", "%4"}, {"%", "%"}}));
}

TEST(QueryItemDecoderTest, ReadsTypedValuesAndFirstOfARepeatedName) {
    const QueryItemDecoder decoder(parseQueryItems("n=42&n=7&b=true&d=-1.5&s=text"));
    EXPECT_EQ(decoder.decode<int>("n"), 42);
    EXPECT_TRUE(decoder.decode<bool>("b"));
    EXPECT_DOUBLE_EQ(decoder.decode<double>("d"), -1.5);
    EXPECT_EQ(decoder.decode<std::string>("s"), "text");
    EXPECT_EQ(decoder.decodeIfPresent<std::string>("missing"), std::nullopt);
}

TEST(QueryItemDecoderTest, FailuresByKind) {
    const QueryItemDecoder decoder(parseQueryItems("empty&word=yes&big=99999999999&inf=inf&bool=1"));
    EXPECT_EQ(failureKind([&] { decoder.decode<std::string>("absent"); }), Kind::keyNotFound);
    EXPECT_EQ(failureKind([&] { decoder.decode<std::string>("empty"); }), Kind::valueNotFound);
    EXPECT_EQ(failureKind([&] { decoder.decode<int>("word"); }), Kind::typeMismatch);
    // 99999999999 fits the 64-bit integer that is parsed first but exceeds 2147483647, so the
    // range check in convert throws, not the parser.
    EXPECT_EQ(failureKind([&] { decoder.decode<std::int32_t>("big"); }), Kind::typeMismatch);
    EXPECT_EQ(failureKind([&] { decoder.decode<bool>("bool"); }), Kind::typeMismatch);
    // decodeIfPresent forgives a missing item or value, but not a value that is present and
    // unreadable.
    EXPECT_EQ(failureKind([&] { decoder.decodeIfPresent<int>("word"); }), Kind::typeMismatch);
    // "inf" parses as a double and is refused afterwards, hence dataCorrupted and not
    // typeMismatch.
    EXPECT_EQ(failureKind([&] { decoder.decode<double>("inf"); }), Kind::dataCorrupted);
    EXPECT_EQ(decoder.decodeIfPresent<std::string>("empty"), std::nullopt);
}

TEST(QueryItemDecoderTest, StrategiesForKeysFloatsAndDates) {
    DecodingStrategies strategies;
    strategies.keys = DecodingStrategies::Keys::convertFromSnakeCase;
    strategies.dates = DecodingStrategies::Dates::millisecondsSince1970;
    strategies.nonConformingFloats = DecodingStrategies::NonConformingFloats{"+inf", "-inf", "nan"};
    // The names show both sides of the key conversion: inner underscores vanish, while the leading
    // one of "_private_key" stays. "%2Binf" decodes to the configured "+inf".
    const QueryItemDecoder decoder(
        parseQueryItems("track_id=A&_private_key=B&up=%2Binf&down=-inf&q=nan&at=1500"), strategies);
    EXPECT_EQ(decoder.decode<std::string>("trackId"), "A");
    EXPECT_EQ(decoder.decode<std::string>("_privateKey"), "B");
    EXPECT_EQ(decoder.decode<double>("up"), HUGE_VAL);
    EXPECT_EQ(decoder.decode<double>("down"), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(decoder.decode<double>("q")));
    // 1500 / 1000 gives 1.5 seconds, so the half second must survive the conversion to ticks.
    EXPECT_EQ(decoder.decode<platform::Date>("at"), platform::Date(std::chrono::milliseconds(1500)));
}

TEST(QueryItemDecoderTest, DatesOutOfRangeAreRefused) {
    DecodingStrategies withInfinity;
    withInfinity.nonConformingFloats = DecodingStrategies::NonConformingFloats{"+inf", "-inf", "nan"};
    DecodingStrategies inMilliseconds;
    inMilliseconds.dates = DecodingStrategies::Dates::millisecondsSince1970;
    const struct {
        std::string value;
        DecodingStrategies strategies;
    } cases[]{
        {"1e300", {}},          {"-1e300", {}},           {"1e10", {}}, // past April 2262, where dates end
        {"-2e10", {}},          {"1e17", inMilliseconds}, {"%2Binf", withInfinity},
        {"-inf", withInfinity}, {"nan", withInfinity},
    };
    for (const auto& [value, strategies] : cases) {
        SCOPED_TRACE(value);
        const QueryItemDecoder decoder(parseQueryItems("at=" + value), strategies);
        EXPECT_EQ(failureKind([&] { decoder.decode<platform::Date>("at"); }), Kind::dataCorrupted);
    }
    // A negative number alone is no error: this date lies 21692800 seconds before 1970 and is
    // still in range.
    EXPECT_EQ(QueryItemDecoder(parseQueryItems("at=-1e9")).decode<platform::Date>("at"),
              platform::Date(std::chrono::seconds(978307200 - 1000000000)));
}

TEST(QueryItemDecoderTest, DatesRoundTripThroughTheEncoder) {
    const platform::Date date(std::chrono::seconds(1700000000));
    QueryItemEncoder encoder;
    encoder.encode("at", date);
    encoder.encode("flag", false);
    encoder.encodeIfPresent("none", std::optional<int>());
    // 1700000000 - 978307200 = 721692800, written without a fraction or exponent; the absent
    // optional adds no item.
    EXPECT_EQ(encoder.items(), (QueryItems{{"at", "721692800"}, {"flag", "false"}}));
    EXPECT_EQ(QueryItemDecoder(encoder.items()).decode<platform::Date>("at"), date);
}

} // namespace
} // namespace urlschemerouter
