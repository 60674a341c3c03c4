#pragma once

#include "core/updates/TollvaneController.h"
#include "core/updates/UpdateModel.h"
#include "platform/store/StoreObservation.h"
#include "ui/updates/TollvaneUIConfiguration.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace orvell {

class UpdateStatusBanner;

// The "Software Updates" panel: a title, the status banner and one action chosen by the
// availability. A host such as the About tab of the settings places it and either passes each
// new availability or lets the panel follow the update controller.
class UpdateCenterView : public QWidget {
public:
    UpdateCenterView(UpdateAvailability availability, TollvaneUIConfiguration configuration,
                     std::function<void()> checkForUpdates, QWidget* parent = nullptr);

    void setAvailability(UpdateAvailability availability);

    // Places a further action of the host, such as "What's New…", in the panel's own column
    // under its action, so both line up.
    void addActionBelow(QWidget* widget);

    // Shows the controller's availability from now on, and checks through it.
    static UpdateCenterView* following(const std::shared_ptr<TollvaneController>& controller,
                                       TollvaneUIConfiguration configuration, QWidget* parent = nullptr);

private:
    void render();

    UpdateAvailability availability_;
    TollvaneUIConfiguration configuration_;
    std::function<void()> checkForUpdates_;
    QLabel* title_;
    UpdateStatusBanner* banner_;
    QPushButton* action_;
    QLabel* actionReason_;
    platform::StoreObservation observation_;
};

} // namespace orvell
