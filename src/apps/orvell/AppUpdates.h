#pragma once

#include "core/features/menubar/TollvaneControllerClient.h"
#include "core/updates/TollvaneController.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/updates/TollvaneChangelogWindowController.h"
#include "ui/updates/UpdaterWindow.h"

#include <QWidget>
#include <filesystem>

#include <memory>
#include <optional>
#include <vector>

namespace orvell {

// Software updates and release notes for the program: the update controller over the updater of
// the build's feed (none when the build names no feed: update checks are then disabled), the
// release notes shipped with the program, and their window.
class AppUpdates {
public:
    explicit AppUpdates(std::shared_ptr<platform::UserDefaults> settings);
    ~AppUpdates();

    AppUpdates(const AppUpdates&) = delete;
    AppUpdates& operator=(const AppUpdates&) = delete;

    // The menu bar's way to the controller.
    TollvaneControllerClient client();
    // The update centre that the Settings window's About tab shows.
    QWidget* makeUpdateCenter(QWidget* parent);

    // Once launching has finished: migrates the old read state, starts update checks and shows
    // new release notes.
    void didFinishLaunching(bool isHidden);

    // Where files shipped with the program are: "../share/orvell" beside the program, then the
    // program's own folder (a build tree).
    static std::vector<std::filesystem::path> resourceFolders();

private:
    void handleEvents();

    UpdaterWindow updaterWindow_;
    std::shared_ptr<TollvaneController> controller_;
    std::unique_ptr<TollvaneChangelogWindowController> changelogWindow_;
    std::optional<EventStream<TollvaneEvent>> events_;
};

} // namespace orvell
