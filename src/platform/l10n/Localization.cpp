/*
 * Holds the process-wide localisation behind one mutex and each localisation's translation tables
 * behind its own. Tables are stored and searched by ICU base name, so registration and lookup have
 * to normalise locale names alike.
 */
#include "platform/l10n/Localization.h"

#include <unicode/locid.h>

namespace platform {

namespace {
std::mutex sharedMutex;
std::shared_ptr<Localization>& sharedLocalization() {
    static std::shared_ptr<Localization> localization =
        std::make_shared<Localization>(icu::Locale::getDefault().getName());
    return localization;
}
} // namespace

// locale_ is declared before baseName_ and so is initialised first; swapping the members would
// make baseName_ read an unset string.
Localization::Localization(std::string locale)
    : locale_(std::move(locale)), baseName_(icu::Locale(locale_.c_str()).getBaseName()) {}

// The caller gets its own reference, so the object stays alive even if setShared replaces it
// meanwhile.
std::shared_ptr<Localization> Localization::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedLocalization();
}

void Localization::setShared(std::shared_ptr<Localization> localization) {
    std::lock_guard lock(sharedMutex);
    sharedLocalization() = std::move(localization);
}

void Localization::addTranslations(const std::string& locale, const Translations& translations) {
    std::lock_guard lock(mutex_);
    auto& table = tables_[icu::Locale(locale.c_str()).getBaseName()];
    for (const auto& [key, text] : translations)
        table.insert_or_assign(key, text);
}

std::optional<std::string> Localization::translation(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // "zh_Hant_TW", then "zh_Hant", then "zh".
    for (std::string_view name = baseName_; !name.empty();) {
        const auto table = tables_.find(name);
        if (table != tables_.end()) {
            const auto text = table->second.find(key);
            // A table without the key does not end the search; the next shorter name is tried.
            if (text != table->second.end()) return text->second;
        }
        const auto separator = name.rfind('_');
        name = separator == std::string_view::npos ? std::string_view() : name.substr(0, separator);
    }
    return std::nullopt;
}

std::string currentLocale() {
    return Localization::shared()->locale();
}

} // namespace platform
