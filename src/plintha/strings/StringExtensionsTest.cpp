/*
 * Checks the text helpers mostly with tables of input and expected output, printing the input when
 * a row fails. Many rows use characters made of several code points (combining marks, skin tones,
 * joined families, flags), because these show whether a helper works on user-perceived characters
 * or on bytes and UTF-16 units. The others cover empty text, patterns that do not compile and
 * malformed timestamps.
 */
#include "plintha/strings/StringExtensions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

namespace plintha {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

TEST(StringExtensionsTest, BlankMeansOnlyWhiteSpace) {
    // The last text holds a no-break space, a line separator and an ideographic space, which an
    // ASCII test would miss.
    for (const auto* text : {"", "   ", " \t\n\r\n", "\u00A0\u2028\u3000"}) {
        EXPECT_TRUE(isBlank(text)) << text;
        EXPECT_FALSE(isPresent(text)) << text;
    }
    // In the last text a combining acute accent follows the space; the accent is not white space,
    // so the text is not blank.
    for (const auto* text : {"a", " a ", " \u0301"}) {
        EXPECT_FALSE(isBlank(text)) << text;
        EXPECT_TRUE(isPresent(text)) << text;
    }
}

// One input with the result expected from trimming both sides, the start only and the end only.
struct TrimCase {
    std::string text;
    std::string both;
    std::string start;
    std::string end;
};

TEST(StringExtensionsTest, TrimsWhiteSpaceAndLineBreaksOnTheGivenSides) {
    // "\r\n" forms a single character and must go as a whole. U+2029 and U+0085 are line breaks
    // outside ASCII, and a text of white space alone ends up empty whichever side is trimmed.
    const TrimCase cases[] = {
        {"\t a  b \n", "a  b", "a  b \n", "\t a  b"},
        {"\r\n x \r\n", "x", "x \r\n", "\r\n x"},
        {"\u3000x\u2029\u0085", "x", "x\u2029\u0085", "\u3000x"},
        {" \n\t ", "", "", ""},
        {"", "", "", ""},
        // A space carrying a combining mark is a visible character and stays.
        {"x \u0301", "x \u0301", "x \u0301", "x \u0301"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.text), c.both) << c.text;
        EXPECT_EQ(trimmedStart(c.text), c.start) << c.text;
        EXPECT_EQ(trimmedEnd(c.text), c.end) << c.text;
    }
}

TEST(StringExtensionsTest, TrimmingBlanksRemovesEverySpaceSeparatorButNoLineBreak) {
    // U+2007 and U+202F are space separators even though they forbid a break. In the third row the
    // space before "\r\n" stays, because trimming from the end stops at the line break.
    const std::pair<std::string, std::string> cases[] = {
        {" \tkey\u00A0", "key"},
        {"\u3000\u2007key\u202F", "key"},
        {"\nkey \r\n", "\nkey \r\n"},
        {" a b ", "a b"},
        {"\u00A0 \t", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(trimmedBlanks(text), expected) << text;
}

TEST(StringExtensionsTest, APrefixOfCharactersNeverCutsACharacter) {
    const std::string emoji = "😀";
    std::string twentyEmoji;
    for (int index = 0; index < 20; ++index)
        twentyEmoji += emoji;
    // The limit counts characters, not storage: 29 letters and an emoji are 30 characters but 31
    // UTF-16 units, and twenty emoji fill 40 units yet stay under 30. In the later rows both
    // accents stay with their letter and the skin tone with its thumb.
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {std::string(29, 'a') + emoji, 30, std::string(29, 'a') + emoji},
        {std::string(29, 'a') + emoji + "b", 30, std::string(29, 'a') + emoji},
        {twentyEmoji, 30, twentyEmoji},
        {"e\u0301\u0301x", 1, "e\u0301\u0301"},
        {"👍🏽ok", 1, "👍🏽"},
        {"", 3, ""},
    };
    for (const auto& [text, maxChars, expected] : cases)
        EXPECT_EQ(prefixOfChars(text, maxChars), expected) << text;
}

TEST(StringExtensionsTest, CaseMappingsAreFullUnicodeMappings) {
    EXPECT_EQ(lowercased("ÀBÇ Straße"), "àbç straße");
    // The full mapping turns this one code point into two, an "i" and a combining dot above.
    EXPECT_EQ(lowercased("İ"), "i\u0307");

    // A leading "ß" grows to "SS", while the one inside "straße" is left alone. An emoji has no
    // upper case and comes back unchanged.
    const std::pair<std::string, std::string> capitalised[] = {
        {"élan vital", "Élan vital"}, {"straße", "Straße"},           {"ßtraße", "SStraße"},
        {"e\u0301x", "E\u0301x"},     {"👍🏽 ok", "👍🏽 ok"}, {"", ""},
    };
    for (const auto& [text, expected] : capitalised)
        EXPECT_EQ(capitalizedFirstChar(text), expected) << text;
}

TEST(StringExtensionsTest, MatchesRegexSearchesAnywhere) {
    EXPECT_TRUE(matchesRegex("hello world", R"(o\sw)"));
    EXPECT_TRUE(matchesRegex("naïve", "ï"));
    EXPECT_TRUE(matchesRegex("no\u00A0break", R"(\s)"));
    // The anchor ties the match to the start of the text, so the "b" further on does not count.
    EXPECT_FALSE(matchesRegex("abc", "^b"));
    // A lone parenthesis does not compile, which counts as no match.
    EXPECT_FALSE(matchesRegex("abc", "("));
}

struct ReplaceCase {
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
};

TEST(StringExtensionsTest, ReplacingInsertsTheReplacementLiterally) {
    // "$1" and "\1" would be special to ICU if passed on unquoted; here they must appear as typed.
    // An empty replacement deletes the matches, and the last row has a pattern that does not
    // compile, so its text stays.
    const ReplaceCase cases[] = {
        {"two    words", R"(\s+)", "-", "two-words"},
        {"a b", R"(\s)", "$1", "a$1b"},
        {"a b", R"((\s))", R"(\1)", R"(a\1b)"},
        {"café crème", "é|è", "e", "cafe creme"},
        {"日本 語", R"(\s+)", "", "日本語"},
        {"Report 2024/05/01: A:B", R"([/:]+)", "-", "Report 2024-05-01- A-B"},
        {"unchanged (", "(", "x", "unchanged ("},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replacing(c.text, c.pattern, c.replacement), c.expected) << c.text;
}

TEST(StringExtensionsTest, EscapesOneKindOfCharacter) {
    EXPECT_EQ(escaped(R"(say "hi" now)", EscapableCharacter::doublequotes), R"(say \"hi\" now)");
    EXPECT_EQ(escaped(R"(a\b)", EscapableCharacter::backslashes), R"(a\\b)");
    // Only the chosen kind is escaped: the double quotes stay bare.
    EXPECT_EQ(escaped("`x` \"y\"", EscapableCharacter::backticks), "\\`x\\` \"y\"");
    EXPECT_EQ(escaped("plain", EscapableCharacter::backticks), "plain");
}

TEST(StringExtensionsTest, EscapableCharacterComesOnlyFromAnExactRawValue) {
    // Each case must survive the way to its raw value and back.
    for (const auto character :
         {EscapableCharacter::doublequotes, EscapableCharacter::backslashes, EscapableCharacter::backticks}) {
        EXPECT_EQ(escapableCharacter(rawValue(character)), character);
    }
    // The raw value is four characters long: an opening parenthesis, a backslash, a quote and a
    // closing parenthesis.
    EXPECT_EQ(rawValue(EscapableCharacter::doublequotes), "(\\\")");
    // The bare character is not a raw value, and neither is a raw value with a space after it.
    EXPECT_EQ(escapableCharacter("\""), std::nullopt);
    EXPECT_EQ(escapableCharacter("(`) "), std::nullopt);
}

struct ShortenCase {
    std::string text;
    std::size_t maxChars;
    std::string expected;
};

TEST(StringExtensionsTest, ShortensAroundAnEllipsisWithoutSplittingCharacters) {
    const std::string thumbs = "👍🏽";
    const std::string family = "👨\u200D👩\u200D👧\u200D👦";
    const std::string accented = "e\u0301";
    // Limits 0, 1 and 2 leave only the ellipsis, as (2 - 1) / 2 is 0; 3 is the first to keep a
    // character at each end. Three thumbs with limit 4 come back whole, though they take 12 UTF-16
    // units. The family is four emoji held together by joiners, and each flag is a pair of code
    // points; neither may be split.
    const ShortenCase cases[] = {
        {"123456789", 10, "123456789"},
        {"0123456789", 10, "0123…6789"},
        {"abcdefghijklmnopqrst", 11, "abcde…pqrst"},
        {"abc", 0, "…"},
        {"abc", 1, "…"},
        {"abc", 2, "…"},
        {"abc", 3, "a…c"},
        {thumbs + thumbs + thumbs + thumbs + thumbs, 4, thumbs + "…" + thumbs},
        {thumbs + thumbs + thumbs, 4, thumbs + thumbs + thumbs},
        {family + "ab" + family, 3, family + "…" + family},
        {accented + "bcd" + accented, 5, accented + "b…d" + accented},
        {"🇩🇪🇫🇷🇮🇹🇪🇸", 3, "🇩🇪…🇪🇸"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortenToMaxChars(c.text, c.maxChars), c.expected) << c.text << " / " << c.maxChars;
    }
}

TEST(StringExtensionsTest, ToBoolAcceptsOnlyTheWordTrue) {
    for (const auto* text : {"true", "TRUE", "TrUe"})
        EXPECT_TRUE(toBool(text)) << text;
    // Nothing is trimmed first, so a space on either side makes the result false.
    for (const auto* text : {"yes", "1", " true", "true ", "", "false", "truee"})
        EXPECT_FALSE(toBool(text)) << text;
}

TEST(StringExtensionsTest, ToDateReadsInternetTimestampsWithFractionalSeconds) {
    const auto noon = sys_days(2024y / March / 1) + 12h;
    // The second and third rows name the same instant as the first from other time zones. In the
    // sixth, subtracting twelve hours moves the date back from 2 March to 1 March.
    const std::pair<std::string, platform::Date> accepted[] = {
        {"2024-03-01T12:00:00.250Z", noon + 250ms},
        {"2024-03-01T14:00:00.250+02:00", noon + 250ms},
        {"2024-03-01T07:30:00.250-04:30", noon + 250ms},
        {"2024-03-01T12:00:00.5Z", noon + 500ms},
        {"2024-03-01T12:00:00.123456789Z", noon + 123456789ns},
        {"2024-03-02T00:00:00.000+12:00", noon},
        {"2024-02-29T23:59:59.999Z", sys_days(2024y / February / 29) + 23h + 59min + 59s + 999ms},
    };
    for (const auto& [text, date] : accepted)
        EXPECT_EQ(toDate(text), date) << text;

    // Among the faults are a missing fraction, a missing zone, an offset without its colon, a
    // point without digits, dates that do not exist, hour 24, minute 60, text after the end and
    // lower-case letters.
    for (const auto* text :
         {"2024-03-01T12:00:00Z", "2024-03-01T12:00:00+02:00", "2024-03-01 12:00:00.250Z",
          "2024-03-01T12:00:00.250", "2024-03-01T12:00:00.250+0200", "2024-03-01T12:00:00.Z",
          "2024-02-30T12:00:00.250Z", "2023-02-29T12:00:00.250Z", "2024-03-01T24:00:00.000Z",
          "2024-03-01T12:60:00.000Z", "2024-03-01T12:00:00.250Zjunk", "2024-3-01T12:00:00.250Z",
          "2024-03-01t12:00:00.250z", ""}) {
        EXPECT_EQ(toDate(text), std::nullopt) << text;
    }
}

TEST(StringExtensionsTest, Sha256IsLowerCaseHexOverTheUtf8Bytes) {
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The digest covers the two UTF-8 bytes of "é", not its single code point.
    EXPECT_EQ(sha256("é"), "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
}

TEST(StringExtensionsTest, CharacterCountCountsUserPerceivedCharacters) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    // The decomposed and the precomposed "é" count as one character each, with the "t" between
    // them.
    EXPECT_EQ(characterCount("e\u0301t\u00e9"), 3u);
    EXPECT_EQ(characterCount("\U0001F44D\U0001F3FD!"), 2u);
}

TEST(StringExtensionsTest, Md5IsLowerCaseHexOverTheUtf8Bytes) {
    EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

} // namespace
} // namespace plintha
