/*
 * Tests the shared pane frame and the label for failed validations. The fixture replaces the
 * health service with one that reads its own members and hands over its change callback, so a test
 * alters `broken` or `errors` and then calls `healthChanged` to make the frame look again.
 * Instances are handed to the frame directly, and the switch is worked with real key events. The
 * hint test also turns the main queue by hand.
 */
#include "ui/channelpanes/ChannelPaneFrame.h"

#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "ui/channelpanes/ValidationFailureText.h"
#include "ui/shared/Hint.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace orvell {
namespace {

class ChannelPaneFrameTest : public ::testing::Test {
protected:
    ChannelPaneFrame::Texts texts() { return {"Maloja", "Enable Maloja scrobbling", "A hint."}; }

    // Asks for the inset around the banner, which is what the frame hides. isHidden reads the
    // widget's own hidden flag and so works in tests that never show the frame; isVisible would be
    // false there in any case.
    bool bannerShown(const ChannelPaneFrame& frame) {
        return !frame.healthBanner()->parentWidget()->isHidden();
    }

    // Collects the texts of labels not hidden themselves, so the error line is left out while no
    // error is known.
    QStringList bannerTexts(const ChannelPaneFrame& frame) {
        QStringList texts;
        for (const auto* label : frame.healthBanner()->findChildren<QLabel*>()) {
            if (!label->isHidden()) texts << label->text();
        }
        return texts;
    }

    // Declared first, because Qt needs its application object before any widget is created and
    // until the last one is destroyed.
    plintha::QtTestApplication application;
    std::set<ChannelInstanceID> broken;
    std::map<ChannelInstanceID, std::string> errors;
    platform::StoreObservation::Callback healthChanged;
    // The functions capture the fixture and read the members at each call, so a change to `broken`
    // or `errors` counts from the next refresh. The scope is declared after those members and ends
    // before them.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        values.set<ChannelHealthServiceClientKey>({.brokenInstances = [this] { return broken; },
                                                   .observe =
                                                       [this](platform::StoreObservation::Callback changed) {
                                                           healthChanged = std::move(changed);
                                                           return platform::StoreObservation();
                                                       },
                                                   .lastErrors = [this] { return errors; }});
    }};
    ChannelInstance maloja{
        .instanceID = {"maloja"}, .channelType = ChannelType::maloja, .displayName = "Maloja"};
};

TEST_F(ChannelPaneFrameTest, SectionsShowOnlyWhileEnabledAndTheSwitchReportsChanges) {
    ChannelPaneFrame frame(texts(), {});
    frame.addSection("Server");
    std::vector<bool> sent;
    frame.onEnabledChanged([&](bool isOn) { sent.push_back(isOn); });
    frame.setInstance(maloja);
    frame.show();
    EXPECT_FALSE(frame.findChild<QGroupBox*>()->isHidden());
    // The enable section is created before the added one, so index 0 is the switch's group and
    // index 1 is "Server".
    const auto sections = frame.findChildren<QGroupBox*>();
    ASSERT_EQ(sections.size(), 2);
    // The section's own hidden flag is not set; its container is hidden. isVisible takes the
    // ancestors into account, which is why the frame had to be shown first.
    EXPECT_FALSE(sections[1]->isVisible());

    frame.enableSwitch()->setFocus();
    // The key press goes through the switch like a user's input. The instance is still disabled,
    // so the new value true differs from it and is reported once.
    QTest::keyClick(frame.enableSwitch(), Qt::Key_Space);
    EXPECT_EQ(sent, std::vector<bool>{true});
    // The switch follows the instance it is given, without reporting that as a change.
    frame.setInstance(ChannelInstance{maloja.instanceID, maloja.channelType, maloja.displayName, true});
    EXPECT_TRUE(sections[1]->isVisible());
    EXPECT_EQ(sent, std::vector<bool>{true});
}

TEST_F(ChannelPaneFrameTest, TheBannerFollowsTheHealthServiceWithTheLastErrorWhenKnown) {
    bool verified = false;
    ChannelPaneFrame frame(texts(), [&](std::function<void()> done) {
        verified = true;
        done();
    });
    frame.setInstance(maloja);
    EXPECT_FALSE(bannerShown(frame));

    broken = {maloja.instanceID};
    // Changing `broken` alone does not reach the frame; this call stands for the service's
    // notification and leads to refreshHealth.
    healthChanged();
    EXPECT_TRUE(bannerShown(frame));
    EXPECT_EQ(bannerTexts(frame), (QStringList{"Recent publishes to this channel have failed.",
                                               "This will clear automatically once a publish succeeds."}));
    // The tags in the message must appear literally, which fails if the error label ever renders
    // rich text.
    errors[maloja.instanceID] = "HTTP 502 <b>Bad Gateway</b>";
    healthChanged();
    EXPECT_TRUE(bannerTexts(frame).contains("Last error: HTTP 502 <b>Bad Gateway</b>"));

    // The check calls `done` before it returns, so the button has entered and left its running
    // state by the time the click is over.
    QTest::mouseClick(frame.healthBanner()->verifyButton(), Qt::LeftButton);
    EXPECT_TRUE(verified);
    EXPECT_TRUE(frame.healthBanner()->verifyButton()->isEnabled());
}

TEST_F(ChannelPaneFrameTest, WithoutACheckTheBannerHasNoVerifyButton) {
    ChannelPaneFrame frame(texts(), {});
    EXPECT_EQ(frame.healthBanner()->verifyButton(), nullptr);
    EXPECT_TRUE(frame.healthBanner()->findChildren<QPushButton*>().isEmpty());
}

TEST_F(ChannelPaneFrameTest, TheHintFollowsTheHintsSettingWhileThePaneIsShown) {
    const auto defaults = platform::dependency<platform::UserDefaultsKey>();
    // Set before the frame is built, so that the hint's first state is the hidden one.
    defaults->set("showHints", false);
    ChannelPaneFrame frame(texts(), {});
    std::vector<Hint*> hints;
    // Searches by C++ type with dynamic_cast, which does not depend on Hint having a Qt
    // meta-object of its own.
    for (auto* widget : frame.findChildren<QWidget*>()) {
        if (auto* hint = dynamic_cast<Hint*>(widget)) hints.push_back(hint);
    }
    ASSERT_EQ(hints.size(), 1U);
    EXPECT_EQ(hints.front()->text(), "A hint.");
    EXPECT_TRUE(hints.front()->isHidden());

    defaults->set("showHints", true);
    // The changed setting reaches the hint through the main queue, which here runs only when
    // drained. The reference cast throws if another kind of queue is installed.
    dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
    EXPECT_FALSE(hints.front()->isHidden());
}

TEST(ValidationFailureTextTest, ShowsOnlyFailuresAsTheyAre) {
    plintha::QtTestApplication application;
    ValidationFailureText text;
    text.setState(ValidationFailed{"<i>nope</i>"});
    EXPECT_FALSE(text.isHidden());
    EXPECT_EQ(text.text(), "<i>nope</i>");
    EXPECT_EQ(text.textFormat(), Qt::PlainText);
    // Each of these states is set on the same label that has just shown a failure, so the loop
    // also covers a failure being withdrawn.
    for (const ChannelValidationState& state :
         {ChannelValidationState{ValidationIdle{}}, ChannelValidationState{ValidationRunning{}},
          ChannelValidationState{ValidationSucceeded{}}}) {
        text.setState(state);
        EXPECT_TRUE(text.isHidden());
    }
}

} // namespace
} // namespace orvell
