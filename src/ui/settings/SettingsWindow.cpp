/*
 * Builds a fixed-size window of tabs and keeps the current tab and the shared selection equal in
 * both directions. The constructor adds the two permanent pages; render() then adds or drops the
 * conditional one and picks the page to show. It runs again at each show and when the shared value
 * changes, so it must stay repeatable. A tab chosen in the window goes the other way, through
 * currentChanged into the shared value.
 */
#include "ui/settings/SettingsWindow.h"

#include "core/events/SettingsTabID.h"
#include "core/features/settings/PermissionsClient.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "ui/settings/AboutTab.h"
#include "ui/settings/PermissionsTab.h"
#include "ui/settings/SettingsTab.h"
#include "ui/settings/WindowPresence.h"

#include <QIcon>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>
#include <string>

namespace orvell {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The scroll areas and the About tab start without a parent; setWidget and addTab below hand them
// to Qt's object tree, which then deletes them.
SettingsWindow::SettingsWindow(QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), settings_(new QScrollArea), aboutPage_(new QScrollArea),
      about_(new AboutTab) {
    setObjectName("settingsWindow");
    setWindowTitle(
        qt(platform::localized("settings.tab.settings", "Settings", "Title of the Settings window")));
    setFixedSize(550, 500);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    settings_->setWidget(new SettingsTab);
    settings_->setWidgetResizable(true);
    settings_->setFrameShape(QFrame::NoFrame);
    tabs_->addTab(
        settings_, QIcon::fromTheme("preferences-system"),
        qt(platform::localized("settings.tab.settings", "Settings", "Tab title; the system's own term")));
    // Scrolls when the window is too short for the whole tab, so its icon is never cut off.
    aboutPage_->setWidget(about_);
    aboutPage_->setWidgetResizable(true);
    aboutPage_->setFrameShape(QFrame::NoFrame);
    tabs_->addTab(aboutPage_, QIcon::fromTheme("help-about"),
                  qt(platform::localized("settings.tab.about", "About", "Tab title; the system's own term")));
    // Runs before currentChanged is connected, so the first selection writes nothing back: a
    // stored permissions choice survives even when the Settings tab has to stand in for it.
    render();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        const auto* page = tabs_->widget(index);
        // The index is -1 when no tab is left, and widget(-1) is null.
        if (page == nullptr) return;
        // permissions_ may be null here, but page is not, so an absent Permissions tab never
        // matches.
        const auto tab = page == aboutPage_     ? SettingsTabID::about
                         : page == permissions_ ? SettingsTabID::permissions
                                                : SettingsTabID::settings;
        // When render() itself moved the tab, the value is usually equal already; skipping the
        // write keeps the two directions from triggering each other.
        if (SelectedSettingsTab::get() != tab) SelectedSettingsTab::set(tab);
    });
    selection_ = platform::dependency<platform::SharedValuesKey>()->observe(
        std::string(SelectedSettingsTab::key),
        [this](const std::optional<platform::SharedValue>&) { render(); });
}

void SettingsWindow::render() {
    const bool needsPermissions = needsPermissionsTab(platform::dependency<PermissionsClientKey>());
    if (needsPermissions && permissions_ == nullptr) {
        permissions_ = new PermissionsTab;
        tabs_->insertTab(
            1, permissions_, QIcon::fromTheme("security-medium"),
            qt(platform::localized("settings.tab.permissions", "Permissions",
                                   "Tab title; there only while a required permission needs attention")));
    } else if (!needsPermissions && permissions_ != nullptr) {
        // removeTab only takes the page out of the tab widget and does not delete it, hence the
        // explicit delete. The pointer becomes null so that a later render() can create the page
        // anew.
        tabs_->removeTab(tabs_->indexOf(permissions_));
        delete std::exchange(permissions_, nullptr);
    }
    QWidget* selected = settings_;
    switch (SelectedSettingsTab::get()) {
    case SettingsTabID::settings:
        break;
    case SettingsTabID::permissions:
        // With nothing missing there is no Permissions tab; the Settings tab stands in.
        if (permissions_ != nullptr) selected = permissions_;
        break;
    case SettingsTabID::about:
        selected = aboutPage_;
        break;
    }
    tabs_->setCurrentWidget(selected);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A permission may have changed while the window was hidden, so the tabs are worked out again.
    render();
    WindowPresence::appeared("isSettingsWindowVisible");
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    WindowPresence::disappeared("isSettingsWindowVisible");
}

} // namespace orvell
