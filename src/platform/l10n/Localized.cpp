/*
 * Turns a key and its arguments into display text. Both entry points fetch a pattern from the
 * shared localisation and pass it with the English wording to one helper, which falls back from
 * translation to English to the unformatted English pattern.
 */
#include "platform/l10n/Localized.h"

#include "platform/issuereporting/IssueReporting.h"
#include "platform/l10n/Localization.h"
#include "platform/l10n/PluralCategory.h"

#include <optional>

namespace platform::detail {

namespace {

std::string formatted(std::string_view key, const std::optional<std::string>& translation,
                      std::string_view englishDefault, fmt::format_args arguments) {
    if (translation) {
        try {
            return fmt::vformat(*translation, arguments);
        } catch (const fmt::format_error& error) {
            reportIssue(fmt::format("The translation of \"{}\" into {} does not fit its arguments ({}): {}",
                                    key, currentLocale(), error.what(), *translation));
        }
    }
    // Reached both when there is no translation and when the translation threw.
    try {
        return fmt::vformat(englishDefault, arguments);
    } catch (const fmt::format_error& error) {
        reportIssue(fmt::format("The text \"{}\" does not fit its arguments ({}): {}", key, error.what(),
                                englishDefault));
        return std::string(englishDefault);
    }
}

} // namespace

std::string formatLocalized(std::string_view key, std::string_view englishDefault,
                            fmt::format_args arguments) {
    return formatted(key, Localization::shared()->translation(key), englishDefault, arguments);
}

std::string formatLocalizedPlural(std::string_view key, double count, const PluralForms& english,
                                  fmt::format_args arguments) {
    // One snapshot serves both the plural rules and the lookup, so a concurrent setShared cannot
    // mix two languages.
    const auto localization = Localization::shared();
    const auto form = selectPluralCategory(count, localization->locale());
    const auto translation = localization->translation(std::string(key) + "#" + std::string(rawValue(form)));
    // English picks its form separately: for 21 in Russian the lookup uses "#one", but the English
    // fallback is the `other` form, "21 listens".
    const auto englishForm =
        selectPluralCategory(count, "en") == PluralCategory::one ? english.one : english.other;
    return formatted(key, translation, englishForm, arguments);
}

} // namespace platform::detail
