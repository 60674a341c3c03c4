/*
 * Checks the dialog's texts, buttons and keyboard handling for a database that cannot be opened
 * and for a locked one. exec() blocks in an event loop of its own, so each key press is queued
 * with a zero timer beforehand and arrives once that loop runs.
 */
#include "ui/shell/StartupFailureDialog.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace orvell {
namespace {

TEST(StartupFailureDialog, NamesTheFileAndTheReasonAndClosesFromTheKeyboard) {
    const plintha::QtTestApplication application;
    // The reason carries markup, so the checks below can tell that it is kept letter for letter.
    StartupFailureDialog dialog(StartupFailure::cannotOpen("/home/u/.local/share/orvell/tracks.sqlite",
                                                           "<b>file is not a database</b>"));

    EXPECT_EQ(dialog.textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.text().toStdString(), "Orvell cannot start");
    const auto message = dialog.informativeText().toStdString();
    EXPECT_NE(message.find("/home/u/.local/share/orvell/tracks.sqlite"), std::string::npos) << message;
    EXPECT_NE(message.find("<b>file is not a database</b>"), std::string::npos) << message;

    bool shown = false;
    // Fires inside exec(), after the box is shown; without this key press exec() would not return.
    QTimer::singleShot(0, [&] {
        shown = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    dialog.exec();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(StartupFailureDialog, ALockedDatabaseOffersRetryFromTheKeyboardAndOtherFailuresOnlyClose) {
    const plintha::QtTestApplication application;
    StartupFailureDialog locked(StartupFailure::databaseLocked("/home/u/.local/share/orvell/tracks.sqlite"));
    EXPECT_NE(locked.informativeText().toStdString().find("/home/u/.local/share/orvell/tracks.sqlite"),
              std::string::npos);
    EXPECT_EQ(locked.standardButtons(), QMessageBox::Retry | QMessageBox::Close);
    QTimer::singleShot(0, [&] { QTest::keyClick(&locked, Qt::Key_Return); });
    // Return presses the default button, and exec() answers that button's value.
    EXPECT_EQ(locked.exec(), QMessageBox::Retry);

    StartupFailureDialog damaged(StartupFailure::cannotOpen("/tmp/tracks.sqlite", "file is not a database"));
    EXPECT_EQ(damaged.standardButtons(), QMessageBox::Close);
}

} // namespace
} // namespace orvell
