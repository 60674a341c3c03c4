#pragma once

#include "core/events/SettingsKeys.h"
#include "core/features/settings/WorkflowListFeature.h"
#include "platform/defaults/DefaultsObservation.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/events/EventBus.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace orvell {

// The Settings tab: a form of sections (General, Startup, Widgets, Recognition, Timing, Shazam
// Imports, Keyboard Shortcuts, Menu Bar Label) whose controls write their settings at once;
// the services read them at their next use.
class SettingsTab : public QWidget {
public:
    explicit SettingsTab(QWidget* parent = nullptr);
    ~SettingsTab() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* generalSection();
    QGroupBox* startupSection();
    QGroupBox* widgetsSection();
    QGroupBox* recognitionSection();
    QGroupBox* timingSection();
    QGroupBox* shazamImportsSection();
    QGroupBox* keyboardShortcutsSection();
    QGroupBox* menuBarLabelSection();

    // A check box that shows and writes a Boolean setting.
    QCheckBox* toggle(const char* objectName, const std::string& title, const Setting<bool>& setting);
    QComboBox* verbosityPicker(const char* objectName, const Setting<std::string>& setting);
    void renderWorkflowRow();
    void renderNotificationOptions();
    void renderClickActionPickers();
    // Runs `render` whenever the setting under `key` changes while this tab exists.
    void follow(std::string_view key, std::function<void()> render);

    std::shared_ptr<platform::UserDefaults> defaults_;
    platform::Store<WorkflowListFeature> workflows_{WorkflowListFeature::State{}};
    platform::StoreObservation workflowsObservation_;
    platform::StoreObservation shortcutObservation_;
    std::vector<platform::DefaultsObservation> observations_;
    platform::EventObservation channelChanges_;

    QWidget* notificationOptions_ = nullptr;
    QComboBox* notificationClickPicker_ = nullptr;
    QComboBox* widgetClickPicker_ = nullptr;
    QStackedWidget* workflowRow_ = nullptr;
    QComboBox* workflowPicker_ = nullptr;
    QLabel* workflowError_ = nullptr;
};

} // namespace orvell
