/*
 * Reduces text to a form in which letter case and accents no longer matter, for C++ callers and
 * for SQL alike. ASCII text is lowered byte by byte; other text passes through ICU. The byte
 * variant validates first and then uses the same fold, and the SQL function picks between the two
 * by the type of its argument.
 */
#include "core/database/Fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <variant>

namespace orvell {

namespace {

const icu::Normalizer2& normalizer(bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* instance =
        decompose ? icu::Normalizer2::getNFDInstance(status) : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || instance == nullptr) throw std::runtime_error("ICU normalizer unavailable");
    return *instance;
}

// "Ångström" is lowered to "ångström", decomposed to letters followed by marks, and stripped to
// "angstrom". The final composition rejoins what decomposition split without being a mark, such as
// Hangul syllables. Canonical forms are used, so full-width letters stay full-width.
std::string foldUnicode(const icu::UnicodeString& text) {
    // Case folding first: it can itself produce combining marks (e.g. U+0130 folds to i and a dot).
    icu::UnicodeString folded(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const auto decomposed = normalizer(true).normalize(folded, status);
    icu::UnicodeString withoutMarks;
    for (std::int32_t index = 0; index < decomposed.length();) {
        const UChar32 character = decomposed.char32At(index);
        if (u_charType(character) != U_NON_SPACING_MARK) withoutMarks.append(character);
        // A character outside the basic plane takes two UTF-16 units, so the step is 1 or 2.
        index += U16_LENGTH(character);
    }
    const auto composed = normalizer(false).normalize(withoutMarks, status);
    // One check covers both normalisations: ICU calls do nothing once the status holds a failure.
    if (U_FAILURE(status)) throw std::runtime_error(std::string("folding failed: ") + u_errorName(status));
    std::string result;
    composed.toUTF8String(result);
    return result;
}

bool isASCII(std::string_view text) {
    // With a signed char, bytes from 0x80 up would be negative and pass as ASCII.
    return std::ranges::all_of(text, [](unsigned char c) { return c < 0x80; });
}

} // namespace

std::string fold(std::string_view text) {
    // Most titles and artists are plain ASCII, and the history search folds every row.
    if (isASCII(text)) {
        std::string result(text);
        std::ranges::transform(result, result.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return result;
    }
    return foldUnicode(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))));
}

std::optional<std::string> foldUTF8(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Measures first; a non-UTF-8 input fails here rather than being replaced.
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    // With no room to write, valid text reports a buffer overflow, which ICU counts as a failure;
    // here it only means that the measuring worked.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    return fold(text);
}

platform::DatabaseFunction foldFunction() {
    return {.name = "fold",
            .argumentCount = 1,
            .deterministic = true,
            .body = [](std::span<const platform::DatabaseValue> arguments) -> platform::DatabaseValue {
                const auto& storage = arguments[0].storage();
                if (const auto* text = std::get_if<std::string>(&storage))
                    return platform::DatabaseValue(fold(*text));
                if (const auto* blob = std::get_if<platform::Blob>(&storage)) {
                    if (auto folded = foldUTF8(*blob)) return platform::DatabaseValue(std::move(*folded));
                }
                return platform::DatabaseValue::null();
            }};
}

} // namespace orvell
