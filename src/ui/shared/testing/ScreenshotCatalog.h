#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plintha {

// The windows and views that scripts/screenshots renders: each ui folder adds its own under
// names that become the file names.
class ScreenshotCatalog {
public:
    using Render = std::function<QImage()>;

    void add(std::string name, Render render) { entries_.push_back({std::move(name), std::move(render)}); }

    struct Entry {
        std::string name;
        Render render;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Runs the event loop until `condition` holds, for a view whose state arrives through effects;
// false after five seconds.
inline bool processEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace plintha
