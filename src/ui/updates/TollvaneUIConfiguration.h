#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace orvell {

// The application's actions that the update views trigger.
struct TollvaneUIActions {
    // Presents the installable update through the application's own update presentation.
    std::function<void()> showUpdate = [] {};
    std::function<void()> showChangelog = [] {};
};

// What the application hands the update views.
struct TollvaneUIConfiguration {
    QString appName{};
    QIcon appIcon{};
    TollvaneUIActions actions{};
};

} // namespace orvell
