/*
 * Checks the text that recognitionStatusText makes from a status and two verbosities, the first
 * for the loop and the second for one-shot recognition. Small helpers build a status with one
 * state set, and the table of cases runs each through the same comparison. Two further tests fix
 * where a long saved text is cut and what counts as one character.
 */
#include "core/recognition/RecognitionStatusText.h"

#include <gtest/gtest.h>

#include <string>

namespace orvell {
namespace {

using enum RecognitionLabelVerbosity;

// The other fields of the status keep their defaults, so a case shows the flash alone.
RecognitionStatus flashOf(std::string title, std::string artist, RecognitionOrigin origin) {
    return {.saveFlash = SaveFlashState{std::move(title), std::move(artist), origin}};
}

// The expected wording depends on `attempts`: at full verbosity 1 gives "Confirming…" and 2 gives
// "Still checking…".
RecognitionStatus confirming(int attempts, RecognitionOrigin origin) {
    return {.confirmationState = ConfirmationState::confirming("A", 1, attempts),
            .confirmationOrigin = origin};
}

RecognitionStatus recognizing(RecognitionOrigin origin) {
    return {.isRecognizing = true, .recognitionOrigin = origin};
}

// Most rows give `loop` and `oneShot` different values, so reading the wrong verbosity for the
// status's origin changes the text and fails the row.
struct LabelCase {
    std::string name;
    RecognitionStatus status;
    RecognitionLabelVerbosity loop;
    RecognitionLabelVerbosity oneShot;
    std::string expected;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure.
    friend void PrintTo(const LabelCase& given, std::ostream* out) { *out << given.name; }
};

class RecognitionStatusTextTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(RecognitionStatusTextTest, TellsEachStateAsItsOriginsVerbosityAsks) {
    const auto& given = GetParam();
    EXPECT_EQ(recognitionStatusText(given.status, given.loop, given.oneShot), given.expected);
}

// The suite has no name generator, so GoogleTest numbers the cases and the row's name shows only
// through PrintTo. A confirmation without an origin stays empty even with both verbosities full,
// and so does a plain loop cycle.
INSTANTIATE_TEST_SUITE_P(
    States, RecognitionStatusTextTest,
    ::testing::Values(
        LabelCase{"Nothing", {}, full, full, ""},
        LabelCase{"LoopFlashOff", flashOf("Song", "Band", RecognitionOrigin::loop), off, full, ""},
        LabelCase{"LoopFlashShorthand", flashOf("Song", "Band", RecognitionOrigin::loop), shorthand, off,
                  "✓"},
        LabelCase{"OneShotFlashFull", flashOf("Song", "Band", RecognitionOrigin::oneShot), off, full,
                  "✓ Song — Band"},
        LabelCase{"LoopConfirmingFull", confirming(1, RecognitionOrigin::loop), full, off, "Confirming…"},
        LabelCase{"LoopStillCheckingFull", confirming(2, RecognitionOrigin::loop), full, off,
                  "Still checking…"},
        LabelCase{"OneShotConfirmingShorthand", confirming(2, RecognitionOrigin::oneShot), full, shorthand,
                  "2"},
        LabelCase{"OneShotConfirmingOff", confirming(1, RecognitionOrigin::oneShot), full, off, ""},
        LabelCase{"ConfirmingWithoutOrigin",
                  {.confirmationState = ConfirmationState::confirming("A", 1, 1)},
                  full,
                  full,
                  ""},
        LabelCase{"OneShotShorthand", recognizing(RecognitionOrigin::oneShot), off, shorthand, "S"},
        LabelCase{"OneShotFull", recognizing(RecognitionOrigin::oneShot), full, full, "Sampling…"},
        LabelCase{"OneShotOff", recognizing(RecognitionOrigin::oneShot), full, off, ""},
        LabelCase{"LoopCycle", recognizing(RecognitionOrigin::loop), full, full, ""}));

TEST(RecognitionStatusTextLimitTest, ASavedTextOfFortySixCharactersIsCutToFortyFive) {
    // "✓ " and " — " take five characters, so 41 of title and artist make 46.
    const auto longText = recognitionStatusText(
        flashOf(std::string(21, 't'), std::string(20, 'a'), RecognitionOrigin::loop), full, full);
    // 2 + 20 + 3 + 20 make exactly 45, the longest text that stays whole.
    const auto fitting = recognitionStatusText(
        flashOf(std::string(20, 't'), std::string(20, 'a'), RecognitionOrigin::loop), full, full);

    // The ellipsis counts towards the limit: 2 + 21 + 3 + 18 + 1 = 45, so two of the twenty artist
    // characters go.
    EXPECT_EQ(longText, "✓ " + std::string(21, 't') + " — " + std::string(18, 'a') + "…");
    EXPECT_EQ(fitting, "✓ " + std::string(20, 't') + " — " + std::string(20, 'a'));
}

// Takes a string, not a char, because one visible character may be several bytes long.
std::string repeated(const std::string& character, int count) {
    std::string text;
    for (int index = 0; index < count; ++index)
        text += character;
    return text;
}

TEST(RecognitionStatusTextLimitTest, CharactersAreCountedAsTheyAreSeen) {
    // An e with a combining accent is one character, as is a flag of two code points.
    const auto title = repeated("e\u0301", 21);
    const auto flag = std::string("🇫🇷");

    const auto text =
        recognitionStatusText(flashOf(title, repeated(flag, 20), RecognitionOrigin::loop), full, full);

    // The uncut text counts 2 + 21 + 3 + 20 = 46, and 18 whole flags with the ellipsis bring it to
    // 45. Counting bytes or code points would cut sooner and could split a flag or part an accent
    // from its letter.
    EXPECT_EQ(text, "✓ " + title + " — " + repeated(flag, 18) + "…");
}

} // namespace
} // namespace orvell
