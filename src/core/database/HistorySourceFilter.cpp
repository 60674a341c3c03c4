/*
 * Gives each source filter its sidebar title by handing platform::localized a key, an English
 * default and a note for translators.
 */
#include "core/database/HistorySourceFilter.h"

#include "platform/l10n/Localized.h"

namespace orvell {

std::string localizedTitle(HistorySourceFilter filter) {
    switch (filter) {
    case HistorySourceFilter::all:
        return platform::localized(
            "history.sidebar.sourceFilter.all", "Orvell + Shazam",
            "Source-filter option in the History sidebar. Shows listens from both Orvell recognition and "
            "Shazam library imports. Orvell and Shazam are protected names and must remain verbatim.");
    // The key ends in orvellOnly while the raw value is localOnly, so keys cannot be built from
    // raw values.
    case HistorySourceFilter::localOnly:
        return platform::localized(
            "history.sidebar.sourceFilter.orvellOnly", "Orvell only",
            "Source-filter option in the History sidebar. Shows only listens recognized by Orvell, excluding "
            "Shazam library imports. Orvell and Shazam are protected names and must remain verbatim.");
    case HistorySourceFilter::shazamOnly:
        return platform::localized(
            "history.sidebar.sourceFilter.shazamOnly", "Shazam only",
            "Source-filter option in the History sidebar. Shows only listens imported from the user's Shazam "
            "library. Shazam is a protected service name and must remain verbatim.");
    }
    // Reached only by a value that is none of the enumerators, which gets an empty title.
    return {};
}

} // namespace orvell
