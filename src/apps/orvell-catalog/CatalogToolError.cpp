/*
 * Gives each error code its translation key and its English text as a format pattern. The
 * constructor of CatalogToolError asks for both with the same code and formats them with its
 * arguments, so whoever throws an error must pass arguments that fit the pattern in number, order
 * and type.
 */
#include "apps/orvell-catalog/CatalogToolError.h"

namespace orvell {

// Each key is the code's name behind a common prefix. Translations are looked up by it, so a key
// changed here loses the translations stored under the old one. A new code needs a case in both
// switches.
std::string_view CatalogToolError::localizationKey(CatalogToolErrorCode code) {
    switch (code) {
    case CatalogToolErrorCode::missingCommand:
        return "catalogTool.error.missingCommand";
    case CatalogToolErrorCode::invalidCommandLine:
        return "catalogTool.error.invalidCommandLine";
    case CatalogToolErrorCode::missingArgument:
        return "catalogTool.error.missingArgument";
    case CatalogToolErrorCode::blankValue:
        return "catalogTool.error.blankValue";
    case CatalogToolErrorCode::invalidText:
        return "catalogTool.error.invalidText";
    case CatalogToolErrorCode::invalidReleaseDate:
        return "catalogTool.error.invalidReleaseDate";
    case CatalogToolErrorCode::invalidDuration:
        return "catalogTool.error.invalidDuration";
    case CatalogToolErrorCode::invalidISRC:
        return "catalogTool.error.invalidISRC";
    case CatalogToolErrorCode::invalidURL:
        return "catalogTool.error.invalidURL";
    case CatalogToolErrorCode::identifierForSeveralFiles:
        return "catalogTool.error.identifierForSeveralFiles";
    case CatalogToolErrorCode::noDataFolder:
        return "catalogTool.error.noDataFolder";
    case CatalogToolErrorCode::unreadableAudio:
        return "catalogTool.error.unreadableAudio";
    case CatalogToolErrorCode::unsupportedAudio:
        return "catalogTool.error.unsupportedAudio";
    case CatalogToolErrorCode::audioTooShort:
        return "catalogTool.error.audioTooShort";
    case CatalogToolErrorCode::silentAudio:
        return "catalogTool.error.silentAudio";
    }
    return {};
}

std::string_view CatalogToolError::englishPattern(CatalogToolErrorCode code) {
    switch (code) {
    case CatalogToolErrorCode::missingCommand:
        return "No command given.";
    case CatalogToolErrorCode::invalidCommandLine:
        // CLI11's text is passed as an argument and not as the pattern, so braces in it are not
        // taken for placeholders.
        return "{}";
    case CatalogToolErrorCode::missingArgument:
        return "The {} command needs {}.";
    case CatalogToolErrorCode::blankValue:
        return "The option {} needs a value that is not blank.";
    case CatalogToolErrorCode::invalidText:
        return "The value of {} must be UTF-8 text without control characters.";
    case CatalogToolErrorCode::invalidReleaseDate:
        return "The release date \"{}\" is not a date written as yyyy-MM-dd.";
    case CatalogToolErrorCode::invalidDuration:
        return "The duration \"{}\" is not a positive number of seconds.";
    case CatalogToolErrorCode::invalidISRC:
        return "The ISRC \"{}\" is not 12 capital letters and digits such as USRC17607839.";
    case CatalogToolErrorCode::invalidURL:
        // The numbers are needed because the option is passed first and the value second, while
        // the sentence names the value first. The arguments --artwork-url and ftp give: The value
        // "ftp" of --artwork-url is not an http or https URL.
        return "The value \"{1}\" of {0} is not an http or https URL.";
    case CatalogToolErrorCode::identifierForSeveralFiles:
        return "The option --id names one item, so add takes a single file with it.";
    // From this code on an error is not a usage error. That is decided by the order of the enum,
    // not by the order of the cases here.
    case CatalogToolErrorCode::noDataFolder:
        return "Cannot find the data folder: neither XDG_DATA_HOME nor HOME is set. Give the catalogue "
               "with --catalog.";
    case CatalogToolErrorCode::unreadableAudio:
        // The sentence ends with the reason, so the caller has to supply one even when nothing
        // exact is known.
        return "Cannot read the audio file \"{}\": {}";
    case CatalogToolErrorCode::unsupportedAudio:
        return "The audio file \"{}\" cannot be decoded: {}";
    case CatalogToolErrorCode::audioTooShort:
        // The length must be a floating-point number, since fmt does not accept a precision for
        // whole numbers.
        return "The audio file \"{}\" is too short to be recognised: it needs at least {:.1f} seconds of "
               "sound.";
    case CatalogToolErrorCode::silentAudio:
        return "The audio file \"{}\" is silent: there is no sound in it to recognise.";
    }
    return {};
}

} // namespace orvell
