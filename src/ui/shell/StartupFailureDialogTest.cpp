#include "ui/shell/StartupFailureDialog.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace orvell {
namespace {

TEST(StartupFailureDialog, NamesTheFileAndTheReasonAndClosesFromTheKeyboard) {
    const plintha::QtTestApplication application;
    StartupFailureDialog dialog(StartupFailure::cannotOpen("/home/u/.local/share/orvell/tracks.sqlite",
                                                           "<b>file is not a database</b>"));

    EXPECT_EQ(dialog.textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.text().toStdString(), "Orvell cannot start");
    const auto message = dialog.informativeText().toStdString();
    EXPECT_NE(message.find("/home/u/.local/share/orvell/tracks.sqlite"), std::string::npos) << message;
    EXPECT_NE(message.find("<b>file is not a database</b>"), std::string::npos) << message;

    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    dialog.exec();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
} // namespace orvell
