/*
 * Turns the counters of a finished import into one localised line of text. The three counted
 * phrases are localised first, so that a noun can agree with its own number, and are then set into
 * a sentence frame. A second sentence about failed entries is appended only when there were some.
 */
#include "core/features/history/ShazamImportSummaryText.h"

#include "platform/l10n/Localized.h"

namespace orvell {

std::string shazamImportSummaryText(const ShazamImportClient::ImportSummary& summary) {
    // The count is passed twice: the first picks the singular or plural form, the second fills its
    // placeholder, so 1 gives "1 listen" and 12 gives "12 listens".
    const auto listens = platform::localizedPlural(
        "history.shazamImport.result.success.summary.listens", summary.listensAdded,
        {"{} listen", "{} listens"}, "Import summary: the number of listens imported.", summary.listensAdded);
    const auto tracks = platform::localizedPlural("history.shazamImport.result.success.summary.tracks",
                                                  summary.tracksAdded, {"{} new track", "{} new tracks"},
                                                  "Import summary: the number of tracks new to the history.",
                                                  summary.tracksAdded);
    const auto duplicates = platform::localizedPlural(
        "history.shazamImport.result.success.summary.duplicates", summary.skippedDuplicates,
        {"{} duplicate", "{} duplicates"}, "Import summary: the number of entries already in the history.",
        summary.skippedDuplicates);
    auto text = platform::localized("history.shazamImport.result.success.summary %lld %lld %lld",
                                    "Imported {} ({}). Skipped {}.",
                                    "Summary of a finished import from the Shazam library in the History "
                                    "window's import sheet. Keep \"Shazam\" as it is.",
                                    listens, tracks, duplicates);
    // With no failures the text ends after the duplicates. With failedItems = 2 it gains a space
    // and "2 entries could not be imported."
    if (summary.failedItems > 0) {
        text += " " + platform::localizedPlural(
                          "history.shazamImport.result.success.failed", summary.failedItems,
                          {"{} entry could not be imported.", "{} entries could not be imported."},
                          "Import summary: entries of the Shazam library whose write to the "
                          "history failed; they are retried by the next import.",
                          summary.failedItems);
    }
    return text;
}

} // namespace orvell
