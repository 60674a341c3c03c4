#pragma once

#include "apps/orvell/AppServices.h"
#include "core/lifecycle/MainDelegate.h"
#include "platform/dependencies/DependencyValues.h"
#include "ui/shell/SceneRegistry.h"
#include "ui/shell/SingleInstance.h"
#include "ui/shell/TerminationSignals.h"
#include "ui/shell/TrayIcon.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvell {

// The application: its one delegate, its scenes (the tray icon and the windows registered by
// their subsystems) and the single running instance. Made once, after the QApplication.
class Main {
public:
    // `urls`: the launch's arguments, each an "orvell:" URL to handle.
    explicit Main(std::vector<std::string> urls);
    ~Main();

    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    // Hands the URLs to the instance already running and answers 0 at once; otherwise runs the
    // application until it quits and answers its exit code.
    int run();

private:
    std::vector<std::string> urls_;
    SingleInstance instance_;
    SceneRegistry scenes_;
    // The clients that know the channel types, before any service reads them.
    std::optional<platform::DependencyScope> channelTypeClients_;
    std::optional<AppServices> services_;
    std::optional<platform::DependencyScope> serviceClients_;
    std::optional<MainDelegate> delegate_;
    std::unique_ptr<TrayIcon> tray_;
    std::optional<TerminationSignals> terminationSignals_;
};

} // namespace orvell
