/*
 * Drives the registry directly and through its client, with plain widgets as windows and counters
 * or lists that record what the factories and shortcuts did. The tests cover reuse of an open
 * window, a fresh one after closing, and the setup hook that adds the tray menu's keys. In each,
 * the application object is declared before the registry, so the registry deletes its windows
 * while the application still exists.
 */
#include "ui/shell/SceneRegistry.h"

#include "ui/shell/AppShortcuts.h"

#include "platform/log/CapturingSystemLog.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

TEST(SceneRegistryTest, OpensRegisteredScenesOnceAndNothingForOthers) {
    plintha::QtTestApplication application;
    platform::ScopedCapturingSystemLog log;
    SceneRegistry scenes;
    int made = 0;
    scenes.registerScene(AppScene::history, [&made] {
        ++made;
        return std::make_unique<QWidget>();
    });
    auto client = scenes.client();

    EXPECT_FALSE(client.anyAppWindowVisible());
    // Channels has no factory here, so this open leaves one warning. The log is checked before the
    // successful opens, which write messages of their own.
    EXPECT_FALSE(client.open(AppScene::channels));
    ASSERT_EQ(log.entries().size(), 1U);
    EXPECT_EQ(log.entries()[0].message, "Cannot open the channels window: this build has none yet");

    EXPECT_TRUE(client.open(AppScene::history));
    EXPECT_TRUE(client.open(AppScene::history));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(client.anyAppWindowVisible());
}

TEST(SceneRegistryTest, AWindowClosedByTheUserIsMadeAfreshWhenOpenedAgain) {
    plintha::QtTestApplication application;
    SceneRegistry scenes;
    std::vector<QPointer<QWidget>> made;
    scenes.registerScene(AppScene::history, [&made] {
        auto window = std::make_unique<QWidget>();
        // A QPointer turns null with its window, which lets the test see the deletion without
        // touching freed memory.
        made.emplace_back(window.get());
        return window;
    });

    EXPECT_EQ(scenes.window(AppScene::history), nullptr);
    ASSERT_TRUE(scenes.open(AppScene::history));
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(scenes.window(AppScene::history), made.front());
    made.front()->close();
    // Closing a WA_DeleteOnClose window only schedules its deletion; no event loop runs here, so
    // the pending deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.front().isNull());
    EXPECT_FALSE(scenes.anyWindowVisible());
    EXPECT_EQ(scenes.window(AppScene::history), nullptr);

    ASSERT_TRUE(scenes.open(AppScene::history));
    ASSERT_EQ(made.size(), 2U);
    EXPECT_TRUE(made.back()->isVisible());
    EXPECT_EQ(scenes.window(AppScene::history), made.back());
}

TEST(SceneRegistryTest, TheTrayMenusKeysWorkInEveryWindowWhereverTheFocusIs) {
    plintha::QtTestApplication application;
    SceneRegistry scenes;
    std::vector<std::string> done;
    // The hook must be set before the open below, since it runs only when a window is made.
    scenes.setWindowSetup([&](QWidget& window) {
        addAppShortcuts(window, {.toggleListening = [&] { done.push_back("listening"); },
                                 .showHistory = [&] { done.push_back("history"); },
                                 .showChannels = [&] { done.push_back("channels"); },
                                 .showSettings = [&] { done.push_back("settings"); },
                                 .quit = [&] { done.push_back("quit"); }});
    });
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    scenes.registerScene(AppScene::settings, [&] {
        auto window = std::make_unique<QWidget>();
        button = new QPushButton(window.get());
        field = new QLineEdit(window.get());
        return window;
    });
    ASSERT_TRUE(scenes.open(AppScene::settings));
    // A window's shortcuts fire only while it is the active one, so the test activates it itself.
    QApplication::setActiveWindow(button->window());
    button->setFocus();

    // The keys follow the order of the expected list: Ctrl+L yields listening, Ctrl+Y history,
    // Ctrl+0 channels, Ctrl+comma settings and Ctrl+Q quit.
    for (const auto key : {Qt::Key_L, Qt::Key_Y, Qt::Key_0, Qt::Key_Comma, Qt::Key_Q})
        QTest::keyClick(button, key, Qt::ControlModifier);
    EXPECT_EQ(done, (std::vector<std::string>{"listening", "history", "channels", "settings", "quit"}));

    // A text field keeps its own editing keys (Ctrl+Y redoes there); the others still work.
    done.clear();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(done, std::vector<std::string>{"listening"});
}

} // namespace
} // namespace orvell
