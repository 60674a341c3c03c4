#include "ui/channels/ChannelPane.h"

#include "core/channels/files/ExportListensClient.h"
#include "core/channels/files/ExportsFolderAccess.h"
#include "core/channels/files/ExportsFolderAccessKey.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/channelpanes/PublishingPassClient.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainKey.h"
#include "ui/channels/testing/ChannelsWindowTesting.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using testing::visibleWithText;
using testing::waitUntil;

using namespace std::chrono_literals;

class ChannelPanesTest : public ::testing::Test {
protected:
    std::unique_ptr<ChannelPane> pane(ChannelType type) {
        return makeChannelPane(type,
                               [this](const ChannelsTabFeature::Action& action) { sent.push_back(action); });
    }

    plintha::QtTestApplication application;
    std::vector<ChannelsTabFeature::Action> sent;
    std::set<ChannelInstanceID> broken;
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::filesystem::path exports = std::filesystem::path(std::getenv("HOME")) / "Exports";
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<platform::KeychainKey>(keychain);
        values.set<ChannelHealthServiceClientKey>(
            {.brokenInstances = [this] { return broken; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .lastErrors = [] { return std::map<ChannelInstanceID, std::string>{}; }});
    }};
};

TEST_F(ChannelPanesTest, TheFilesPaneShowsTheHomeFolderShortAndTheFormatsByTheChannelsRule) {
    std::filesystem::create_directories(exports);
    platform::dependency<platform::UserDefaultsKey>()->set(ExportsFolderAccess::settingKey,
                                                           ExportsFolderAccess::bookmark(exports));
    auto files = pane(ChannelType::files);
    files->show();
    ChannelInstance instance{.instanceID = {"files"},
                             .channelType = ChannelType::files,
                             .displayName = "Local Files",
                             .isEnabled = true,
                             .config = {{"exportJSONL", "no"}, {"exportCSV", "TRUE"}}};
    files->present(instance, {});
    EXPECT_NE(visibleWithText<QLabel>(*files, "Location: ~/Exports"), nullptr);
    auto* jsonl = visibleWithText<QCheckBox>(*files, "JSONL");
    auto* csv = visibleWithText<QCheckBox>(*files, "CSV");
    ASSERT_NE(jsonl, nullptr);
    EXPECT_TRUE(jsonl->isChecked());
    EXPECT_FALSE(csv->isChecked());
    QTest::keyClick(jsonl, Qt::Key_Space);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ChannelsTabFeature::Action(ChannelsTabFeature::UpdateConfig{"exportJSONL", "false"}));
}

TEST_F(ChannelPanesTest, AFailedRegenerationIsShown) {
    std::filesystem::create_directories(exports);
    platform::dependency<platform::UserDefaultsKey>()->set(ExportsFolderAccess::settingKey,
                                                           ExportsFolderAccess::bookmark(exports));
    platform::DependencyScope failing([](platform::DependencyValues& values) {
        auto listens = ExportListensClientKey::testValue();
        listens.listenMonths = []() -> std::vector<std::string> {
            throw std::runtime_error("database is locked");
        };
        values.set<ExportListensClientKey>(listens);
    });
    auto files = pane(ChannelType::files);
    files->show();
    files->present({.instanceID = {"files"},
                    .channelType = ChannelType::files,
                    .displayName = "Local Files",
                    .isEnabled = true},
                   {});
    auto* regenerate = visibleWithText<QPushButton>(*files, "Regenerate all files");
    ASSERT_NE(regenerate, nullptr);
    QTest::mouseClick(regenerate, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visibleWithText<QLabel>(*files, "database is locked") != nullptr; }));
    EXPECT_TRUE(regenerate->isEnabled());
}

TEST_F(ChannelPanesTest, AMalojaKeyIsStoredAndAFailedRemovalKeepsItConfigured) {
    auto maloja = pane(ChannelType::maloja);
    maloja->show();
    const ChannelInstance instance{.instanceID = {"maloja"},
                                   .channelType = ChannelType::maloja,
                                   .displayName = "Maloja",
                                   .isEnabled = true,
                                   .config = {{"baseURL", "https://maloja.example"}}};
    maloja->present(instance, {});
    auto* key = maloja->findChildren<QLineEdit*>().at(1);
    QTest::keyClicks(key, " secret-key ");
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(ChannelKeychain(ChannelInstanceID{"maloja"}).string("apiKey"), "secret-key");
    ASSERT_NE(visibleWithText<QLabel>(*maloja, "API key configured"), nullptr);
    EXPECT_EQ(sent.back(), ChannelsTabFeature::Action(ChannelsTabFeature::AuthCompleted{}));

    keychain->setFailure(platform::KeychainErrorCode::interactionNotAllowed);
    const auto sentBefore = sent.size();
    QTest::mouseClick(visibleWithText<QPushButton>(*maloja, "Disconnect"), Qt::LeftButton);
    EXPECT_NE(visibleWithText<QLabel>(*maloja, "API key configured"), nullptr);
    EXPECT_EQ(sent.size(), sentBefore);
}

TEST_F(ChannelPanesTest, AMalojaKeyWithALineBreakIsRefused) {
    auto maloja = pane(ChannelType::maloja);
    maloja->show();
    maloja->present({.instanceID = {"maloja"},
                     .channelType = ChannelType::maloja,
                     .displayName = "Maloja",
                     .isEnabled = true,
                     .config = {{"baseURL", "https://maloja.example"}}},
                    {});
    auto* key = maloja->findChildren<QLineEdit*>().at(1);
    key->setText("secret\r\nkey");
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(ChannelKeychain(ChannelInstanceID{"maloja"}).string("apiKey"), std::nullopt);
    EXPECT_NE(
        visibleWithText<QLabel>(
            *maloja,
            "The token contains a line break or another control character. Paste it again without them."),
        nullptr);
}

TEST_F(ChannelPanesTest, VerifyOnAFailingTokenChannelChecksTheTokenAndRunsAPublishingPass) {
    broken = {ChannelInstanceID{"listenbrainz"}};
    std::vector<std::string> passes;
    platform::DependencyScope publishing([&](platform::DependencyValues& values) {
        values.set<PublishingPassClientKey>(
            {.processInstance = [&](const ChannelInstanceID& id) { passes.push_back(id.rawValue); }});
    });
    ChannelKeychain(ChannelInstanceID{"listenbrainz"}).set("stored-token", "userToken");
    auto listenBrainz = pane(ChannelType::listenbrainz);
    listenBrainz->show();
    listenBrainz->present({.instanceID = {"listenbrainz"},
                           .channelType = ChannelType::listenbrainz,
                           .displayName = "ListenBrainz",
                           .isEnabled = true},
                          {});
    auto* verify = visibleWithText<QPushButton>(*listenBrainz, "Verify");
    ASSERT_NE(verify, nullptr);
    QTest::mouseClick(verify, Qt::LeftButton);
    EXPECT_FALSE(verify->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return verify->isEnabled(); }));
    EXPECT_EQ(passes, std::vector<std::string>{"listenbrainz"});
}

} // namespace
} // namespace orvell
