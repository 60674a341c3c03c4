#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace platform {

// The English wording of a text that depends on a count.
struct PluralForms {
    std::string_view one;
    std::string_view other;
};

// A text's key, English default and translator comment, for tables of texts such as the cases of
// an error.
struct LocalizedText {
    std::string_view key;
    std::string_view english;
    std::string_view comment;
};

namespace detail {
std::string formatLocalized(std::string_view key, std::string_view englishDefault,
                            fmt::format_args arguments);
std::string formatLocalizedPlural(std::string_view key, double count, const PluralForms& english,
                                  fmt::format_args arguments);
} // namespace detail

// A user-visible text: the current locale's translation of `key`, else `englishDefault`, with
// `arguments` put in as fmt::format does ("{}", "{0}", "{:.1f}"; literal braces doubled).
// `comment` tells translators where the text appears and what the arguments are. A pattern
// that does not fit its arguments is reported as an issue; a bad translation then gives way to
// the English text, and a bad English text is shown as it is written rather than fail.
template <typename... Arguments>
std::string localized(std::string_view key, std::string_view englishDefault,
                      [[maybe_unused]] std::string_view comment, const Arguments&... arguments) {
    return detail::formatLocalized(key, englishDefault, fmt::make_format_args(arguments...));
}

// A text whose wording follows `count`, e.g. {"{} listen", "{} listens"}. The English form is
// chosen by English plural rules; translations are registered per form of their language as
// "<key>#<form>" ("history.listens#few", see PluralCategory) and chosen by that language's rules.
// The count is not an argument by itself: pass it (or its formatted text) among `arguments`.
template <typename... Arguments>
std::string localizedPlural(std::string_view key, double count, const PluralForms& english,
                            [[maybe_unused]] std::string_view comment, const Arguments&... arguments) {
    return detail::formatLocalizedPlural(key, count, english, fmt::make_format_args(arguments...));
}

} // namespace platform
