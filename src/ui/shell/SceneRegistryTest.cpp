#include "ui/shell/SceneRegistry.h"

#include "platform/log/CapturingSystemLog.h"

#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace orvell
