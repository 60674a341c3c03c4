/*
 * Checks menuBarLabel with tables of statuses and the icon or tooltip each must give. The tables
 * combine flags that are set together, so they fix which flag wins as well as the single cases.
 * Tooltips are compared as whole strings, which also fixes the order of the lines and the breaks
 * between them.
 */
#include "core/features/menubar/MenuBarLabelModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

TEST(MenuBarLabelModelTest, TheIconShowsListeningRecognisingAndDegradedStates) {
    struct Case {
        MusicRecognitionStatus status;
        MenuBarIconState icon;
    };
    // The last three rows are about rank: a one-shot recognition needs no listening, degraded wins
    // over recognizing, and a capture problem alone is enough for degraded.
    const std::vector<Case> cases{
        {{}, MenuBarIconState::off},
        {{.isListening = true}, MenuBarIconState::listening},
        {{.isListening = true, .isRecognizing = true}, MenuBarIconState::recognizing},
        {{.isRecognizing = true, .isOneShotRunning = true}, MenuBarIconState::recognizing},
        {{.isListening = true, .isRecognitionDegraded = true, .isRecognizing = true},
         MenuBarIconState::degraded},
        {{.isListening = true, .captureProblem = "No audio input device is available"},
         MenuBarIconState::degraded},
    };
    for (const auto& step : cases)
        EXPECT_EQ(menuBarLabel(step.status, {}, "Orvell").iconState, step.icon);
}

TEST(MenuBarLabelModelTest, TheToolTipSaysWhatListeningDoesAndWhyADotShows) {
    struct Case {
        MusicRecognitionStatus status;
        std::string toolTip;
    };
    // With recognizing set, its line replaces "Listening" instead of joining it, and the status
    // follows on a line of its own.
    const std::vector<Case> cases{
        {{}, "Orvell\nNot listening"},
        {{.isListening = true}, "Orvell\nListening"},
        {{.isListening = true, .isRecognizing = true, .statusText = "✓"},
         "Orvell\nRecognizing a song (blue dot)\n✓"},
        {{.isListening = true, .isRecognitionDegraded = true},
         "Orvell\nRestarting listening after recognition stalled (amber dot)"},
    };
    for (const auto& step : cases)
        EXPECT_EQ(menuBarLabel(step.status, {}, "Orvell").toolTip, step.toolTip);
}

TEST(MenuBarLabelModelTest, TheToolTipCarriesTheStatusAndTheWarning) {
    struct Case {
        std::string status;
        std::set<ChannelInstanceID> broken;
        std::string toolTip;
    };
    // Two broken channels give the same single warning line as one, and an empty status adds no
    // blank line.
    const std::vector<Case> cases{
        {"", {}, "Orvell\nNot listening"},
        {"S", {}, "Orvell\nNot listening\nS"},
        {"", {{"lastfm"}}, "Orvell\nNot listening\n⚠️ Channel publishing issues"},
        {"✓ Roads — Portishead",
         {{"lastfm"}, {"bluesky"}},
         "Orvell\nNot listening\n✓ Roads — Portishead\n⚠️ Channel publishing issues"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.toolTip);
        const auto label = menuBarLabel({.statusText = step.status}, step.broken, "Orvell");
        EXPECT_EQ(label.toolTip, step.toolTip);
        EXPECT_EQ(label.statusText, step.status);
        EXPECT_EQ(label.showsWarning, !step.broken.empty());
    }
}

TEST(MenuBarLabelModelTest, ACaptureThatCannotStartOrSavingThatFailsSaysWhyInTheToolTip) {
    const auto label = menuBarLabel({.isListening = true,
                                     .captureProblem = "No audio input device is available",
                                     .saveProblem = "Songs heard are not being saved. The disk is full.",
                                     .statusText = "Listening"},
                                    {{"lastfm"}}, "Orvell");

    // Every possible line at once, in order. The capture problem has taken the place of the
    // activity line although isListening is set; the "Listening" seen here is the status text.
    EXPECT_EQ(label.toolTip,
              "Orvell\nListening cannot start (amber dot): No audio input device is "
              "available\nListening\n⚠️ Songs heard are not being saved. The disk is full.\n⚠️ "
              "Channel publishing issues");
    // The save warning needs neither a status nor a broken channel.
    EXPECT_EQ(menuBarLabel({.saveProblem = "Not saved"}, {}, "Orvell").toolTip,
              "Orvell\nNot listening\n⚠️ Not saved");
}

} // namespace
} // namespace orvell
