/*
 * Builds the strings that the widget shows. staleness turns two dates into a duration, and elapsed
 * splits that into hours and minutes and joins the parts. Fixed wording goes through
 * platform::localized with a key, a default text and a note on its use, while albumYear only joins
 * stored values.
 */
#include "core/widget/NowPlayingTexts.h"

#include "platform/l10n/Localized.h"

#include <algorithm>

namespace orvell::NowPlayingTexts {

std::string elapsed(std::chrono::seconds duration) {
    // A negative duration, from a track dated after its entry, is raised to zero. The cast drops
    // started minutes: 15 min 59 s counts as 15.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::max(duration, {}));
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(minutes);
    // What is left beside the whole hours: 135 minutes give 2 hours and a rest of 15.
    const auto rest = (minutes - hours).count();
    const auto hoursText =
        platform::localized("widget.nowPlaying.duration.hours", "{} hr",
                            "Abbreviated hours of how long ago a track was heard", hours.count());
    const auto minutesText =
        platform::localized("widget.nowPlaying.duration.minutes", "{} min",
                            "Abbreviated minutes of how long ago a track was heard", rest);
    // Must come before the check of `rest`: under one minute both parts are zero, and the text
    // should be "0 min", not "0 hr".
    if (hours.count() == 0) return minutesText;
    if (rest == 0) return hoursText;
    // The joining pattern is a localized text of its own, so a translation can change the
    // separator or the spacing.
    return platform::localized("widget.nowPlaying.duration.hoursAndMinutes", "{}, {}",
                               "Hours, then minutes of how long ago a track was heard", hoursText,
                               minutesText);
}

std::string staleness(platform::Date recognizedAt, platform::Date entryDate) {
    return platform::localized(
        "widget.nowPlaying.stale.elapsed %@", "Heard {} ago",
        "Widget line of a track heard a while ago; the argument is the time passed",
        elapsed(std::chrono::duration_cast<std::chrono::seconds>(entryDate - recognizedAt)));
}

std::optional<std::string> albumYear(const std::optional<std::string>& albumTitle,
                                     std::optional<int> releaseYear) {
    // The year is written with to_string rather than as a localized number, so it gets no
    // grouping: 12345 stays "12345".
    if (albumTitle && releaseYear) return *albumTitle + " \u00B7 " + std::to_string(*releaseYear);
    if (albumTitle) return *albumTitle;
    if (releaseYear) return std::to_string(*releaseYear);
    return std::nullopt;
}

std::string emptyInstruction() {
    return platform::localized("widget.nowPlaying.empty.instruction",
                               "When Orvell recognizes a song, it'll show up here.",
                               "Widget text while no track has been recognised yet");
}

std::string displayName() {
    return platform::localized("widget.nowPlaying.configuration.name", "Now Playing",
                               "Name of the Now Playing widget");
}

std::string description() {
    return platform::localized("widget.nowPlaying.configuration.description",
                               "Shows the most recently recognized track.",
                               "Description of the Now Playing widget");
}

} // namespace orvell::NowPlayingTexts
