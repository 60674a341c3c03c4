/*
 * Runs the live desktop functions against Qt itself, looked up through the dependencies as a
 * program would do. A handler object registered for a URL scheme catches what would otherwise go
 * to the desktop, so no outside program is started.
 */
#include "ui/shared/QtDesktop.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/DiagnosticsSharing.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>

#include <vector>

namespace plintha {

// Stands in for the desktop's handler of one URL scheme.
class SchemeHandler : public QObject {
    Q_OBJECT

public:
    explicit SchemeHandler(const QString& scheme) : scheme_(scheme) {
        // Qt finds the slot by its name, so `open` must remain a slot taking a QUrl.
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    // Qt keeps a pointer to the handler, so it must be removed before the object goes.
    ~SchemeHandler() override { QDesktopServices::unsetUrlHandler(scheme_); }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    QString scheme_;
};

namespace {

using testing::ElementsAre;

class QtDesktopTest : public testing::Test {
protected:
    QtTestApplication application;
    // Installs the live values for the length of one test, after the application has been created.
    platform::DependencyScope desktop{&QtDesktop::configure};
};

TEST_F(QtDesktopTest, PasteboardReplacesTheClipboardTextWithPlainText) {
    QGuiApplication::clipboard()->setText("before");

    // The text contains both Markdown and HTML, so any interpretation on the way would change it.
    platform::dependency<PasteboardKey>()("[Artist - <b>Title</b>](https://example.org/t)");

    EXPECT_EQ(QGuiApplication::clipboard()->text(), "[Artist - <b>Title</b>](https://example.org/t)");
}

TEST_F(QtDesktopTest, UrlOpenerHandsTheURLToTheHandlerOfItsScheme) {
    SchemeHandler handler("orvell-test");

    // The slot runs before the call returns, so `opened` can be checked straight away.
    EXPECT_TRUE(platform::dependency<UrlOpenerKey>()("orvell-test://host/path?ref=co.tavrin.Orvell"));
    EXPECT_THAT(handler.opened, ElementsAre(QUrl("orvell-test://host/path?ref=co.tavrin.Orvell")));
}

TEST_F(QtDesktopTest, DiagnosticsSharingOpensTheFolderWithTheDesktopsFileHandler) {
    // Taking over the "file" scheme keeps a real file manager from opening; the folder path
    // arrives as a file URL and need not exist.
    SchemeHandler fileManager("file");

    EXPECT_TRUE(platform::dependency<DiagnosticsSharingKey>().openFolder("/home/user/Desktop"));

    EXPECT_THAT(fileManager.opened, ElementsAre(QUrl::fromLocalFile("/home/user/Desktop")));
}

} // namespace
} // namespace plintha

#include "QtDesktopTest.moc"
