#include "apps/orvell-catalog/CatalogToolError.h"

namespace orvell {

std::string_view CatalogToolError::localizationKey(CatalogToolErrorCode code) {
    switch (code) {
    case CatalogToolErrorCode::missingCommand:
        return "catalogTool.error.missingCommand";
    case CatalogToolErrorCode::unknownCommand:
        return "catalogTool.error.unknownCommand";
    case CatalogToolErrorCode::unknownOption:
        return "catalogTool.error.unknownOption";
    case CatalogToolErrorCode::missingValue:
        return "catalogTool.error.missingValue";
    case CatalogToolErrorCode::repeatedOption:
        return "catalogTool.error.repeatedOption";
    case CatalogToolErrorCode::optionNotForCommand:
        return "catalogTool.error.optionNotForCommand";
    case CatalogToolErrorCode::missingArgument:
        return "catalogTool.error.missingArgument";
    case CatalogToolErrorCode::unexpectedArgument:
        return "catalogTool.error.unexpectedArgument";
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
    case CatalogToolErrorCode::unknownCommand:
        return "Unknown command \"{}\".";
    case CatalogToolErrorCode::unknownOption:
        return "Unknown option \"{}\".";
    case CatalogToolErrorCode::missingValue:
        return "The option {} needs a value.";
    case CatalogToolErrorCode::repeatedOption:
        return "The option {} may be given only once.";
    case CatalogToolErrorCode::optionNotForCommand:
        return "The option {} does not apply to the {} command.";
    case CatalogToolErrorCode::missingArgument:
        return "The {} command needs {}.";
    case CatalogToolErrorCode::unexpectedArgument:
        return "Unexpected argument \"{}\".";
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
        return "The value \"{1}\" of {0} is not an http or https URL.";
    case CatalogToolErrorCode::noDataFolder:
        return "Cannot find the data folder: neither XDG_DATA_HOME nor HOME is set. Give the catalogue "
               "with --catalog.";
    case CatalogToolErrorCode::unreadableAudio:
        return "Cannot read the audio file \"{}\": {}";
    case CatalogToolErrorCode::unsupportedAudio:
        return "The audio file \"{}\" cannot be decoded: {}";
    case CatalogToolErrorCode::audioTooShort:
        return "The audio file \"{}\" is too short to be recognised: it needs at least {:.1f} seconds of "
               "sound.";
    case CatalogToolErrorCode::silentAudio:
        return "The audio file \"{}\" is silent: there is no sound in it to recognise.";
    }
    return {};
}

} // namespace orvell
