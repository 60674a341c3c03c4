#pragma once

#include <QApplication>

namespace plintha {

// The QApplication a widget test needs, on the offscreen platform the test main sets up.
class QtTestApplication {
public:
    QtTestApplication() : application_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[16] = "orvell_ui_test";
    char* argv_[1] = {name_};
    QApplication application_;
};

} // namespace plintha
