#pragma once

#include "platform/defaults/DefaultsObservation.h"

#include <QWidget>

class QScrollArea;
class QTabWidget;

namespace orvell {

class AboutTab;

// The Settings window: the Settings tab, the Permissions tab while a permission is missing, and
// the About tab. The selected tab is the shared value "selectedSettingsTab", so any part of the
// application can choose it before opening the window or while it is open.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    QTabWidget& tabs() const { return *tabs_; }
    AboutTab& about() const { return *about_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Adds or removes the Permissions tab as the system now answers, then shows the selected tab.
    void render();

    QTabWidget* tabs_;
    QScrollArea* settings_;
    QWidget* permissions_ = nullptr;
    QScrollArea* aboutPage_;
    AboutTab* about_;
    platform::DefaultsObservation selection_;
};

} // namespace orvell
