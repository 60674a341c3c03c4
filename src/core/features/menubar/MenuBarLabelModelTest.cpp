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

TEST(MenuBarLabelModelTest, TheToolTipCarriesTheStatusAndTheWarningOrElseTheName) {
    struct Case {
        std::string status;
        std::set<ChannelInstanceID> broken;
        std::string toolTip;
    };
    const std::vector<Case> cases{
        {"", {}, "Orvell"},
        {"S", {}, "S"},
        {"", {{"lastfm"}}, "⚠️ Channel publishing issues"},
        {"✓ Roads — Portishead",
         {{"lastfm"}, {"bluesky"}},
         "✓ Roads — Portishead\n⚠️ Channel publishing issues"},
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

    EXPECT_EQ(label.toolTip, "Listening\nNo audio input device is available\nSongs heard are not being "
                             "saved. The disk is full.\n⚠️ Channel publishing issues");
    EXPECT_EQ(menuBarLabel({.saveProblem = "Not saved"}, {}, "Orvell").toolTip, "Not saved");
}

} // namespace
} // namespace orvell
