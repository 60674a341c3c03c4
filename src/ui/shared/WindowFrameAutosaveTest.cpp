/*
 * Runs the autosave against in-memory user defaults, by closing one window and making another
 * under the same name, and by planting values that are no frame. The fixture routes the defaults
 * dependency to its own store, so each test can read or set the stored value directly.
 */
#include "ui/shared/WindowFrameAutosave.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>

namespace orvell {
namespace {

class WindowFrameAutosaveTest : public ::testing::Test {
protected:
    plintha::QtTestApplication application;
    std::shared_ptr<platform::UserDefaults> settings = platform::UserDefaults::inMemory();
    // Declared after settings, because its initialiser uses that member.
    platform::DependencyScope dependencies{
        [this](platform::DependencyValues& values) { values.set<platform::UserDefaultsKey>(settings); }};
};

TEST_F(WindowFrameAutosaveTest, AWindowMadeAgainTakesTheFrameItHadWhenItClosed) {
    {
        QWidget window;
        // No delete is needed: the window owns the autosave as its QObject parent.
        new WindowFrameAutosave(window, "TestWindow");
        window.resize(640, 480);
        window.show();
        // Resized again while shown, so that 700 by 520 cannot come from the size at the first
        // showing.
        window.resize(700, 520);
        window.close();
    }
    EXPECT_TRUE(settings->dataValue(WindowFrameAutosave::key("TestWindow")).has_value());

    QWidget again;
    again.resize(300, 200);
    new WindowFrameAutosave(again, "TestWindow");
    EXPECT_EQ(again.size(), QSize(700, 520));

    QWidget other;
    other.resize(300, 200);
    new WindowFrameAutosave(other, "OtherWindow");
    EXPECT_EQ(other.size(), QSize(300, 200)) << "each autosave name keeps its own frame";
}

TEST_F(WindowFrameAutosaveTest, AStoredValueThatIsNoFrameLeavesTheWindowAsMade) {
    // Three bytes are data but no geometry; the string further down is not even data.
    settings->set(WindowFrameAutosave::key("TestWindow"), platform::DefaultsData{1, 2, 3});
    QWidget window;
    window.resize(300, 200);
    new WindowFrameAutosave(window, "TestWindow");
    EXPECT_EQ(window.size(), QSize(300, 200));
    settings->set(WindowFrameAutosave::key("TestWindow"), std::string("not data"));
    QWidget second;
    second.resize(300, 200);
    new WindowFrameAutosave(second, "TestWindow");
    EXPECT_EQ(second.size(), QSize(300, 200));
}

} // namespace
} // namespace orvell
