#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The locale the user reads in and the translations registered for it. Every text has an
// English default at its place of use, so a key without a translation still reads well.
// Thread-safe.
class Localization {
public:
    using Translations = std::map<std::string, std::string, std::less<>>;

    // An ICU locale identifier such as "en_US" or "de".
    explicit Localization(std::string locale);

    // The process-wide localisation; until one is installed, that of the locale the environment
    // names (LANG, LC_ALL, LC_MESSAGES), as ICU reads it.
    static std::shared_ptr<Localization> shared();
    static void setShared(std::shared_ptr<Localization> localization);

    const std::string& locale() const { return locale_; }

    // Adds translations for a locale ("de_AT") or a whole language ("de"); a key added again
    // replaces the earlier text.
    void addTranslations(const std::string& locale, const Translations& translations);

    // The text for `key` in this locale, looking in the full locale before the more general ones.
    std::optional<std::string> translation(std::string_view key) const;

private:
    const std::string locale_;
    const std::string baseName_;
    mutable std::mutex mutex_;
    std::map<std::string, Translations, std::less<>> tables_;
};

// The locale of the shared localisation.
std::string currentLocale();

} // namespace platform
