#pragma once

#include "apps/orvell-widgets/ReloadListener.h"
#include "core/widget/ApplicationLink.h"
#include "core/widget/NowPlayingTimelineDriver.h"
#include "core/widget/WidgetFamily.h"
#include "core/widget/WidgetPreferences.h"
#include "ui/widget/NowPlayingWindow.h"

#include <optional>
#include <string>

namespace orvell {

// The widget program: one Now Playing window, shown where the user last put it, whose timeline
// is rebuilt whenever the application announces a new record on the session bus and which moves
// on to each later entry at its date. Its links reach the application whether it runs or not.
class WidgetProgram {
public:
    explicit WidgetProgram(std::optional<WidgetFamily> commandLineFamily);

    WidgetProgram(const WidgetProgram&) = delete;
    WidgetProgram& operator=(const WidgetProgram&) = delete;

private:
    // The application's reload request; only the Now Playing widget's kind concerns this program.
    void reloadTimelines(const std::string& kind);
    void show(const NowPlayingEntry& entry);
    void placeWindow();

    WidgetPreferences preferences_;
    ApplicationLink link_;
    NowPlayingWindow window_;
    // After the window, so it stops before the window it shows entries in goes away.
    NowPlayingTimelineDriver driver_;
    ReloadListener listener_;
};

} // namespace orvell
