#pragma once

#include "apps/orvell/AppServices.h"
#include "core/lifecycle/MainDelegate.h"
#include "core/lifecycle/StartupFailure.h"
#include "platform/foundation/ExclusiveFileLock.h"
#include "ui/shell/SceneRegistry.h"
#include "ui/shell/SingleInstance.h"
#include "ui/shell/TerminationSignals.h"
#include "ui/shell/TrayIcon.h"

#include <QDBusServiceWatcher>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The application: its one delegate, its scenes (the tray icon and the windows registered by
// their subsystems) and the single running instance. Made once, after the QApplication.
class Main {
public:
    // `urls`: the "orvell:" URLs of the launch's command line; `isHidden`: the desktop started the
    // program at login, so it opens no windows of its own accord.
    Main(std::vector<std::string> urls, bool isHidden);
    ~Main();

    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    // Hands the URLs to the instance already running and answers 0 at once; otherwise runs the
    // application until it quits and answers its exit code. When it cannot start (the data folder
    // is held by a program that cannot be reached, the database cannot be opened) it says why in
    // a dialog and on the error output and answers a failure status.
    int run();

private:
    // Takes the data folder for this program. When another program has it, the launch ends
    // here: the URLs go to that program once it listens, or the launch fails; answers the exit code.
    std::optional<int> takeDataFolder();
    // The tray icon; without a tray host, a notification and a window instead, so that the program
    // never runs unseen.
    void showTray();
    // A later start without links: the shown windows come forward, or the main window opens.
    void bringForward();
    // The History window, or the Welcome window while the user has not seen it.
    void openMainWindow();
    // Tells why the program cannot start; answers the failure status.
    int fail(const StartupFailure& failure);
    // Tells why the program cannot start; true when the user chose to try again, or when
    // `canRetryNow`, asked every half second while the dialog is shown, says the cause is gone.
    bool askToRetry(const StartupFailure& failure, const std::function<bool()>& canRetryNow = {});
    // From any thread: stops the services, tells the user and ends the program with a failure
    // status, once however often it is called.
    void stopForDamage(const std::filesystem::path& file, const std::string& reason);

    std::vector<std::string> urls_;
    bool isHidden_ = false;
    SingleInstance instance_;
    // Held for the program's life: one program per data folder publishes from its outbox, whatever
    // becomes of the single-instance socket.
    std::unique_ptr<platform::ExclusiveFileLock> dataFolderLock_;
    // Before the scenes, so that the windows close before the services they use go.
    std::optional<AppServices> services_;
    SceneRegistry scenes_;
    std::optional<MainDelegate> delegate_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<QDBusServiceWatcher> trayHostWatcher_;
    std::optional<TerminationSignals> terminationSignals_;
    // Main thread only.
    bool isStoppingForDamage_ = false;
};

} // namespace orvell
