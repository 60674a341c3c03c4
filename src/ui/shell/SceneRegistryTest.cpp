#include "ui/shell/SceneRegistry.h"

#include "platform/log/CapturingSystemLog.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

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
        made.emplace_back(window.get());
        return window;
    });

    ASSERT_TRUE(scenes.open(AppScene::history));
    ASSERT_EQ(made.size(), 1U);
    made.front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.front().isNull());
    EXPECT_FALSE(scenes.anyWindowVisible());

    ASSERT_TRUE(scenes.open(AppScene::history));
    ASSERT_EQ(made.size(), 2U);
    EXPECT_TRUE(made.back()->isVisible());
}

} // namespace
} // namespace orvell
