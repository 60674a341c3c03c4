/*
 * Makes the sample entry, the empty entry and the link that an entry opens. Both entries are
 * function-local statics, so their date is the moment of the first call, not of the request that
 * shows them.
 */
#include "core/widget/NowPlayingEntry.h"

#include <chrono>

namespace orvell {

namespace {

platform::Date creationTime() {
    return std::chrono::time_point_cast<platform::Date::duration>(std::chrono::system_clock::now());
}

} // namespace

const NowPlayingEntry& NowPlayingEntry::placeholder() {
    static const NowPlayingEntry entry = [] {
        // One reading serves both fields, so the sample's age is exactly zero.
        const auto now = creationTime();
        return NowPlayingEntry{.date = now,
                               .title = "Blue in Green",
                               .artist = "Miles Davis",
                               .releaseYear = 1959,
                               .albumTitle = "Kind of Blue",
                               .recognizedAt = now};
    }();
    return entry;
}

const NowPlayingEntry& NowPlayingEntry::empty() {
    static const NowPlayingEntry entry{.date = creationTime(), .isEmpty = true};
    return entry;
}

std::optional<std::string> NowPlayingEntry::widgetURL() const {
    if (!trackID) return std::nullopt;
    return "orvell://widget/open?trackID=" + trackID->toString();
}

} // namespace orvell
