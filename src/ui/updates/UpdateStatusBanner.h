#pragma once

#include "core/updates/UpdateModel.h"
#include "ui/updates/TollvaneUIConfiguration.h"

#include <QGroupBox>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvell {

// States the update status in one box: what the last check found and when, or why there is
// nothing to show; for an installable release a button that calls the configuration's showUpdate.
class UpdateStatusBanner : public QGroupBox {
public:
    UpdateStatusBanner(UpdateAvailability availability, TollvaneUIConfiguration configuration,
                       QWidget* parent = nullptr);

    void setAvailability(UpdateAvailability availability);

private:
    void render();

    UpdateAvailability availability_;
    TollvaneUIConfiguration configuration_;
    QLabel* symbol_;
    QProgressBar* progress_;
    QLabel* text_;
    QPushButton* install_;
};

} // namespace orvell
