#include "core/features/menubar/MenuBarLabelModel.h"

#include "platform/l10n/Localized.h"

namespace orvell {

namespace {

MenuBarIconState iconState(const MusicRecognitionStatus& recognition) {
    if (recognition.isRecognitionDegraded || !recognition.captureProblem.empty())
        return MenuBarIconState::degraded;
    if (recognition.isRecognizing) return MenuBarIconState::recognizing;
    return recognition.isListening ? MenuBarIconState::listening : MenuBarIconState::off;
}

} // namespace

MenuBarLabelModel menuBarLabel(const MusicRecognitionStatus& recognition,
                               const std::set<ChannelInstanceID>& brokenInstances,
                               const std::string& appName) {
    MenuBarLabelModel label{.iconState = iconState(recognition),
                            .statusText = recognition.statusText,
                            .showsWarning = !brokenInstances.empty()};
    label.toolTip = label.statusText;
    for (const auto* problem : {&recognition.captureProblem, &recognition.saveProblem}) {
        if (problem->empty()) continue;
        if (!label.toolTip.empty()) label.toolTip += "\n";
        label.toolTip += *problem;
    }
    if (label.showsWarning) {
        if (!label.toolTip.empty()) label.toolTip += "\n";
        label.toolTip +=
            "⚠️ " + platform::localized("menuBar.channelHealth.warning.accessibilityLabel",
                                            "Channel publishing issues",
                                            "Spoken and shown for the warning sign beside the menu-bar "
                                            "icon while channels fail to publish.");
    }
    if (label.toolTip.empty()) label.toolTip = appName;
    return label;
}

} // namespace orvell
