#pragma once

#include "core/features/menubar/testing/CallRecorder.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What the menu views' tests share.
namespace orvell::testing {

// One line per menu action, for comparing whole menus: "---" for a separator, "[Heading]" for a
// section, "> Title" for a submenu, else the text with " (disabled)" and " {keys}" when they apply.
inline std::vector<std::string> describeMenu(const QMenu& menu) {
    std::vector<std::string> lines;
    for (const QAction* action : menu.actions()) {
        std::string line;
        if (action->isSeparator()) {
            line = action->text().isEmpty() ? "---" : "[" + action->text().toStdString() + "]";
        } else if (action->menu() != nullptr) {
            line = "> " + action->text().toStdString();
        } else {
            line = action->text().toStdString();
            if (!action->isEnabled()) line += " (disabled)";
            if (!action->shortcut().isEmpty())
                line += " {" + action->shortcut().toString().toStdString() + "}";
        }
        lines.push_back(line);
    }
    return lines;
}

inline QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// Runs the main queue and the event loop until `condition` holds or five seconds have passed.
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace orvell::testing
