#pragma once

#include "platform/l10n/Localized.h"

#include <stdexcept>
#include <string_view>

namespace orvell {

enum class CatalogToolErrorCode {
    // The command line cannot be carried out as written.
    missingCommand,
    // CLI11's own words on what is wrong.
    invalidCommandLine,
    missingArgument,
    blankValue,
    invalidText,
    invalidReleaseDate,
    invalidDuration,
    invalidISRC,
    invalidURL,
    identifierForSeveralFiles,
    // The command could not be done.
    noDataFolder,
    unreadableAudio,
    unsupportedAudio,
    audioTooShort,
    silentAudio,
};

// A failure of the catalogue tool. The English text names the argument or file at fault; the
// arguments fill the code's pattern in order.
class CatalogToolError : public std::runtime_error {
public:
    template <typename... Arguments>
    explicit CatalogToolError(CatalogToolErrorCode code, const Arguments&... arguments)
        : std::runtime_error(platform::localized(localizationKey(code), englishPattern(code),
                                                 "An error of the catalogue command-line tool",
                                                 arguments...)),
          code_(code) {}

    CatalogToolErrorCode code() const { return code_; }
    // The command line is at fault, so the usage text helps.
    bool isUsageError() const { return code_ < CatalogToolErrorCode::noDataFolder; }
    std::string_view localizationKey() const { return localizationKey(code_); }

private:
    static std::string_view localizationKey(CatalogToolErrorCode code);
    static std::string_view englishPattern(CatalogToolErrorCode code);

    CatalogToolErrorCode code_;
};

} // namespace orvell
