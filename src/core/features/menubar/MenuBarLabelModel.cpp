/*
 * Turns a recognition status and the set of failing channels into the tray label: icon state,
 * status text, warning flag and a tooltip of several lines. Two helpers rank the same status
 * flags, one for the icon and one for the tooltip's activity line. Their orders have to agree,
 * because the activity line explains the coloured dot on the icon. No state is kept between calls.
 */
#include "core/features/menubar/MenuBarLabelModel.h"

#include "platform/l10n/Localized.h"

#include <vector>

namespace orvell {

namespace {

// Several flags can be set at once, so the first match wins: a status that is listening,
// recognizing and degraded gives degraded. A capture problem counts as degraded too. A one-shot
// recognition shows as recognizing even while listening is off.
MenuBarIconState iconState(const MusicRecognitionStatus& recognition) {
    if (recognition.isRecognitionDegraded || !recognition.captureProblem.empty())
        return MenuBarIconState::degraded;
    if (recognition.isRecognizing) return MenuBarIconState::recognizing;
    return recognition.isListening ? MenuBarIconState::listening : MenuBarIconState::off;
}

std::string activityText(const MusicRecognitionStatus& recognition) {
    // Comes before the degraded check, since both show the amber dot and this line can give the
    // reason.
    if (!recognition.captureProblem.empty())
        return platform::localized("menuBar.toolTip.captureProblem", "Listening cannot start (amber dot): {}",
                                   "Tray tooltip line when audio capture cannot start. {}: why.",
                                   recognition.captureProblem);
    if (recognition.isRecognitionDegraded)
        return platform::localized("menuBar.toolTip.restarting",
                                   "Restarting listening after recognition stalled (amber dot)",
                                   "Tray tooltip line while listening restarts after repeated time-outs.");
    if (recognition.isRecognizing)
        return platform::localized("menuBar.toolTip.recognizing", "Recognizing a song (blue dot)",
                                   "Tray tooltip line while a recognition runs.");
    if (recognition.isListening)
        return platform::localized("menuBar.toolTip.listening", "Listening",
                                   "Tray tooltip line while continuous recognition is on.");
    return platform::localized("menuBar.toolTip.notListening", "Not listening",
                               "Tray tooltip line while continuous recognition is off.");
}

} // namespace

MenuBarLabelModel menuBarLabel(const MusicRecognitionStatus& recognition,
                               const std::set<ChannelInstanceID>& brokenInstances,
                               const std::string& appName) {
    // showsWarning follows the channels alone; a save problem adds a tooltip line but does not set
    // it.
    MenuBarLabelModel label{.iconState = iconState(recognition),
                            .statusText = recognition.statusText,
                            .showsWarning = !brokenInstances.empty()};
    // The name, what listening is doing, the latest status, then one line per warning.
    std::vector<std::string> lines{appName, activityText(recognition)};
    if (!label.statusText.empty()) lines.push_back(label.statusText);
    if (!recognition.saveProblem.empty()) lines.push_back("⚠️ " + recognition.saveProblem);
    if (label.showsWarning)
        lines.push_back("⚠️ " +
                        platform::localized("menuBar.channelHealth.warning.accessibilityLabel",
                                            "Channel publishing issues",
                                            "Spoken and shown for the warning sign on the menu-bar "
                                            "icon while channels fail to publish."));
    for (const auto& line : lines) {
        // The break goes before each line except the first, so the tooltip has none at its end:
        // "Orvell" and "Listening" become "Orvell\nListening".
        if (!label.toolTip.empty()) label.toolTip += "\n";
        label.toolTip += line;
    }
    return label;
}

} // namespace orvell
