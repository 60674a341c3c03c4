// The widget's way to the application on a desktop of the test's own: its socket, stub desktop
// tools on PATH and no orvell program beside the test.
#include "apps/orvell-widgets/DesktopApplicationLink.h"

#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"
#include "ui/shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

const std::string link = "orvell://widget/open?trackID=6F1A8D5C-2B4E-4C7A-9E3D-1A2B3C4D5E6F";

// PATH is reduced to one temporary folder, so the code under test finds the stubs or nothing, and
// not the tools installed on the machine. The stubs name their interpreter by its full path and
// need only printf, which shells commonly have built in.
class DesktopApplicationLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before setenv replaces the value. PATH must be set, since a
        // std::string cannot be made from a null pointer.
        previousPath = std::getenv("PATH");
        ::setenv("PATH", tools.path().c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", previousPath.c_str(), 1);
        // Message boxes that a test left open have no parent. They must go here, while the
        // application member still exists.
        for (auto* window : QApplication::topLevelWidgets())
            delete window;
    }

    // xdg-mime answering `handler`; xdg-open noting the link it was given.
    void stubTools(const std::string& handler) {
        // An empty handler makes the stub print just a newline, which registeredOrvellHandler()
        // trims to nothing and reports as no handler.
        write("xdg-mime", "#!/bin/sh\nprintf '%s\\n' '" + handler + "'\n");
        // printf '%s' adds no newline, so the file's content can be compared with the link
        // directly.
        write("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (tools.path() / "opened").string() + "'\n");
    }

    void write(const std::string& name, const std::string& script) {
        std::ofstream(tools.path() / name) << script;
        // A file written by std::ofstream is not executable until this is set.
        std::filesystem::permissions(tools.path() / name, std::filesystem::perms::owner_all);
    }

    std::vector<QMessageBox*> messages() const {
        std::vector<QMessageBox*> boxes;
        for (auto* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) boxes.push_back(box);
        }
        return boxes;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    plintha::QtTestApplication application;
    platform::TemporaryDirectory tools{"orvell-desktop-tools"};
    std::string previousPath;
    // Constructed before SetUp() changes PATH, which does no harm because the tools are looked up
    // only when a link is opened.
    const ApplicationLink applicationLink{desktopApplicationLinkWays()};
};

TEST_F(DesktopApplicationLinkTest, TheRunningApplicationGetsTheLinkThroughItsSocket) {
    stubTools("co.tavrin.Orvell.desktop");
    SingleInstance running;
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(running.listen([&](const std::vector<std::string>& urls) { received.push_back(urls); }));

    EXPECT_EQ(applicationLink.open(link), ApplicationLink::Outcome::handedOver);
    // The listener is served by this thread's event loop, so the link arrives only while events
    // are processed. The deadline keeps a lost link from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{link}}));
    // The stub xdg-open would have made this file, so its absence shows that the link went through
    // the socket alone.
    EXPECT_FALSE(std::filesystem::exists(tools.path() / "opened"));
}

TEST_F(DesktopApplicationLinkTest, WithAHandlerTheDesktopOpensTheLink) {
    stubTools("co.tavrin.Orvell.desktop");
    // Nothing listens on the socket here, so the link gets past the first way and the registered
    // handler decides.
    EXPECT_EQ(applicationLink.open(link), ApplicationLink::Outcome::openedByDesktop);
    const auto opened = tools.path() / "opened";
    // startDetached does not wait for xdg-open, so the file may appear only after open() has
    // returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream file(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), link);
    EXPECT_TRUE(messages().empty());
}

TEST_F(DesktopApplicationLinkTest, WithoutAHandlerTheUserIsToldAndNothingIsStarted) {
    stubTools("");
    EXPECT_EQ(applicationLink.open(link), ApplicationLink::Outcome::failed);
    // Without xdg-mime at all it is the same.
    std::filesystem::remove(tools.path() / "xdg-mime");
    EXPECT_EQ(applicationLink.open(link), ApplicationLink::Outcome::failed);
    // Gives an xdg-open started by mistake time to leave its file before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(tools.path() / "opened"));
    const auto boxes = messages();
    // One box for each of the two failed calls.
    ASSERT_EQ(boxes.size(), 2U);
    EXPECT_EQ(boxes.front()->windowTitle(), "Orvell Could Not Be Opened");
    EXPECT_TRUE(boxes.front()->text().startsWith("Orvell is not running"));
}

} // namespace
} // namespace orvell
