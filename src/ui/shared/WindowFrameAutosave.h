#pragma once

#include <QObject>

#include <string>
#include <string_view>

class QWidget;

namespace orvell {

// Keeps a window's size and position between runs under its autosave name: a window made with it
// takes the frame stored last, and its frame is stored again whenever it hides or closes and when
// the program quits. The frame lies in the user defaults as data under key(autosaveName). A stored
// value that is not a frame leaves the window as it was made. Main thread; a child of the window.
class WindowFrameAutosave : public QObject {
public:
    WindowFrameAutosave(QWidget& window, std::string autosaveName);

    static std::string key(std::string_view autosaveName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void store();

    QWidget& window_;
    std::string key_;
};

} // namespace orvell
