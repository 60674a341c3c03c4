/*
 * Chooses the one text the tray label shows and words it at the verbosity of the part it comes
 * from. The entry point tries a saved track, a pending candidate and a one-shot in progress in
 * that order, and hands the first that applies to its own helper. Nothing is kept between calls,
 * so the label depends only on the arguments.
 */
#include "core/recognition/RecognitionStatusText.h"

#include "platform/l10n/Localized.h"
#include "plintha/strings/UnicodeText.h"

namespace orvell {

namespace {

// Longer saved texts are cut to this many characters and an ellipsis, so the label stays short.
constexpr std::size_t savedTextLimit = 45;

// Counts grapheme clusters rather than bytes, so an accented letter or a joined emoji is never
// split.
std::string limitedToLabel(const std::string& text) {
    const auto unicode = plintha::unicodeText(text);
    const auto boundaries = plintha::graphemeBoundaries(unicode);
    // The boundaries include both the start and the end of the text, so there is one more of them
    // than characters.
    const auto characters = boundaries.size() - 1;
    if (characters <= savedTextLimit) return text;
    // One place is left for the ellipsis: a text of 46 characters keeps its first 44 and comes out
    // at 45. The substring only borrows the buffer of `unicode`, so it is converted while that is
    // alive.
    return plintha::utf8Text(unicode.tempSubString(0, boundaries[savedTextLimit - 1])) + "…";
}

std::string savedText(const SaveFlashState& flash, RecognitionLabelVerbosity verbosity) {
    switch (verbosity) {
    case RecognitionLabelVerbosity::off:
        return "";
    case RecognitionLabelVerbosity::shorthand:
        return "✓";
    case RecognitionLabelVerbosity::full:
        // The limit covers the whole label, so the default pattern's 5 characters of mark, dash
        // and spaces leave 40 for title and artist together.
        return limitedToLabel(platform::localized("recognition.status.saved %@ %@", "✓ {} — {}",
                                                  "Tray label after a track was saved: title, artist",
                                                  flash.title, flash.artist));
    }
    return "";
}

std::string confirmingText(int attempts, RecognitionLabelVerbosity verbosity) {
    switch (verbosity) {
    case RecognitionLabelVerbosity::off:
        return "";
    case RecognitionLabelVerbosity::shorthand:
        return std::to_string(attempts);
    case RecognitionLabelVerbosity::full:
        // Any count other than 1 takes the second wording, 0 included.
        return attempts == 1 ? platform::localized("recognition.status.confirming", "Confirming…",
                                                   "Tray label while a match waits for its second pass")
                             : platform::localized("recognition.status.stillChecking", "Still checking…",
                                                   "Tray label when a second candidate waits for its pass");
    }
    return "";
}

std::string samplingText(RecognitionLabelVerbosity verbosity) {
    switch (verbosity) {
    case RecognitionLabelVerbosity::off:
        return "";
    case RecognitionLabelVerbosity::shorthand:
        return "S";
    case RecognitionLabelVerbosity::full:
        return platform::localized("recognition.status.sampling", "Sampling…",
                                   "Tray label while a one-shot recognition listens");
    }
    return "";
}

} // namespace

std::string recognitionStatusText(const RecognitionStatus& status, RecognitionLabelVerbosity loopVerbosity,
                                  RecognitionLabelVerbosity oneShotVerbosity) {
    const auto verbosityOf = [&](RecognitionOrigin origin) {
        return origin == RecognitionOrigin::oneShot ? oneShotVerbosity : loopVerbosity;
    };
    // The first part present decides even when its verbosity is off: the empty text is returned
    // and nothing below is tried.
    if (status.saveFlash) return savedText(*status.saveFlash, verbosityOf(status.saveFlash->origin));
    // A candidate without an origin has no verbosity to go by, so it is passed over and the
    // one-shot check still runs.
    if (const auto* candidate = status.confirmationState.candidate(); candidate && status.confirmationOrigin)
        return confirmingText(candidate->attempts, verbosityOf(*status.confirmationOrigin));
    // An unset origin compares unequal to oneShot, so it shows nothing.
    if (status.isRecognizing && status.recognitionOrigin == RecognitionOrigin::oneShot)
        return samplingText(oneShotVerbosity);
    return "";
}

} // namespace orvell
