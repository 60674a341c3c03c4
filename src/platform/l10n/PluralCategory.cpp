/*
 * Maps plural categories to and from their CLDR keywords and asks ICU which one a count takes. ICU
 * answers with a keyword, which is turned back into the enum through the same names that rawValue
 * gives out.
 */
#include "platform/l10n/PluralCategory.h"

#include "platform/issuereporting/IssueReporting.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <array>
#include <memory>

namespace platform {

namespace {
// The reverse lookup searches this list, so a category missing here could not be parsed even if
// rawValue names it.
constexpr std::array allCategories{PluralCategory::zero, PluralCategory::one,  PluralCategory::two,
                                   PluralCategory::few,  PluralCategory::many, PluralCategory::other};
} // namespace

std::string_view rawValue(PluralCategory category) {
    switch (category) {
    case PluralCategory::zero:
        return "zero";
    case PluralCategory::one:
        return "one";
    case PluralCategory::two:
        return "two";
    case PluralCategory::few:
        return "few";
    case PluralCategory::many:
        return "many";
    case PluralCategory::other:
        return "other";
    }
    // Reached only for a value outside the enumerators.
    return "other";
}

std::optional<PluralCategory> pluralCategory(std::string_view raw) {
    for (const auto category : allCategories) {
        if (rawValue(category) == raw) return category;
    }
    return std::nullopt;
}

PluralCategory selectPluralCategory(double count, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // forLocale hands over ownership of the rules, hence the unique_ptr.
    const std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status) || !rules) {
        reportIssue("No plural rules for locale \"" + locale + "\": " + u_errorName(status));
        return PluralCategory::other;
    }
    std::string keyword;
    rules->select(count).toUTF8String(keyword);
    // A keyword that matches no category counts as `other`, the form every language has.
    return pluralCategory(keyword).value_or(PluralCategory::other);
}

} // namespace platform
