#pragma once

#include "core/features/changelogwindow/ChangelogWindowPresentation.h"
#include "core/updates/TollvaneController.h"

#include <QIcon>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace orvell {

class ChangelogWindow;

// Owns the release-notes window: builds it on the first show() that finds loaded release notes and
// keeps it; closing only hides it, so a later show() brings back the same window. The window's
// frame is kept between runs under the name "What's New".
class TollvaneChangelogWindowController {
public:
    using ScreenFrame = std::function<std::optional<QRect>()>;

    TollvaneChangelogWindowController(std::shared_ptr<TollvaneController> tollvane, QIcon appIcon,
                                      std::function<void()> onWillShow, std::function<void()> onDidClose,
                                      ScreenFrame visibleScreenFrame = primaryScreenFrame);
    ~TollvaneChangelogWindowController();

    // Nothing at all happens while no release notes are loaded.
    void show();
    bool isVisible() const;

    static constexpr const char* frameAutosaveName = "What's New";

    // Nothing before the window is built.
    const ChangelogWindowPresentation* presentationForTesting() const;
    ChangelogWindow* window() const { return window_.get(); }

    // The available area of the primary screen; nothing without a screen.
    static std::optional<QRect> primaryScreenFrame();

private:
    void build(const ChangelogDocument& document, const ChangelogConfiguration& changelog);

    std::shared_ptr<TollvaneController> tollvane_;
    QIcon appIcon_;
    std::function<void()> onWillShow_;
    std::function<void()> onDidClose_;
    ScreenFrame visibleScreenFrame_;
    std::unique_ptr<ChangelogWindow> window_;
};

} // namespace orvell
