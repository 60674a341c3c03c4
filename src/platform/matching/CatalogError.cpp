/*
 * Turns a catalogue error code into two texts: the English message, built once at construction
 * with the subject in quotes, and a localization key looked up on request. A new code needs a case
 * in both switches.
 */
#include "platform/matching/CatalogError.h"

namespace platform {

namespace {

std::string englishText(CatalogErrorCode code, std::string_view subject) {
    const std::string quoted = "\"" + std::string(subject) + "\"";
    switch (code) {
    case CatalogErrorCode::cannotOpen:
        return "The catalogue " + quoted + " cannot be opened for writing.";
    case CatalogErrorCode::unreadable:
        return "The catalogue " + quoted + " cannot be read.";
    case CatalogErrorCode::duplicateIdentifier:
        return "The catalogue already has an item with the identifier " + quoted + ".";
    case CatalogErrorCode::itemNotFound:
        return "The catalogue has no item with the identifier " + quoted + ".";
    }
    // Reached only by a value outside the four named codes, which gives an empty message.
    return {};
}

} // namespace

CatalogError::CatalogError(CatalogErrorCode code, std::string_view subject)
    : std::runtime_error(englishText(code, subject)), code_(code) {}

// The key keeps its "%@" placeholder unfilled. The subject is not stored by itself, only within
// what(), so the caller must supply it.
std::string_view CatalogError::localizationKey() const {
    switch (code_) {
    case CatalogErrorCode::cannotOpen:
        return "catalog.error.cannotOpen %@";
    case CatalogErrorCode::unreadable:
        return "catalog.error.unreadable %@";
    case CatalogErrorCode::duplicateIdentifier:
        return "catalog.error.duplicateIdentifier %@";
    case CatalogErrorCode::itemNotFound:
        return "catalog.error.itemNotFound %@";
    }
    return {};
}

} // namespace platform
