#pragma once

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <thread>

namespace orvell::testing {

// Runs the main queue and Qt's events until `condition` holds or five seconds have passed.
inline bool waitUntil(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    auto& queue = dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        queue.drain();
        QApplication::processEvents();
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The first child of `root` that `root` shows with the text `text`.
template <class Widget>
Widget* visibleWithText(QWidget& root, const QString& text) {
    for (auto* widget : root.findChildren<Widget*>()) {
        if (widget->text() == text && widget->isVisibleTo(&root)) return widget;
    }
    return nullptr;
}

} // namespace orvell::testing
