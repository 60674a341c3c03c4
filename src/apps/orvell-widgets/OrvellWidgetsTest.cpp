// The widget program as the desktop runs it, offscreen on the test's own session bus, fed by the
// application's own widget writer.
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "core/services/WidgetUpdateService.h"
#include "core/widget/SharedSuite.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/notifications/dbus/WidgetReloadSignal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>

#include <memory>
#include <string>

namespace orvell::testing {
namespace {

class OrvellWidgetsTest : public PersistenceTest {
protected:
    OrvellWidgetsTest() {
        widget.setProgram(ORVELL_WIDGETS_EXECUTABLE);
        widget.setArguments({"--size", "medium"});
        widget.setProcessChannelMode(QProcess::MergedChannels);
    }

    ~OrvellWidgetsTest() override {
        widget.terminate();
        if (!widget.waitForFinished(10'000)) widget.kill();
    }

    // The next line the program writes that starts with "Showing", or an empty text when it wrote
    // none within the guard.
    std::string nextShown() {
        const QDeadlineTimer guard(20'000);
        while (!guard.hasExpired()) {
            while (widget.canReadLine()) {
                const auto line = QString::fromUtf8(widget.readLine()).trimmed().toStdString();
                if (line.starts_with("Showing")) return line;
            }
            widget.waitForReadyRead(static_cast<int>(std::max<qint64>(guard.remainingTime(), 1)));
        }
        return {};
    }

    void storeAndAnnounce(const Track& track, const std::string& kind) {
        WidgetUpdateService writer(sharedSuite(), std::make_shared<platform::CurlHttpClient>(),
                                   [&](const std::string&) { reload.reloadTimelines(kind); });
        writer.handleTrackEnriched(track.id, {});
    }

    int argc = 1;
    char name[16] = "widgets_test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    platform::WidgetReloadSignal reload{QDBusConnection::sessionBus()};
    QProcess widget;
    platform::DependencyScope persistence{[this](platform::DependencyValues& values) {
        values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(database.queue()));
    }};
};

TEST_F(OrvellWidgetsTest, ShowsTheTrackTheApplicationStoresWhenItSignals) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    widget.start();
    ASSERT_TRUE(widget.waitForStarted());
    ASSERT_EQ(nextShown(), "Showing the empty widget");

    const auto first = addTrack(1, "Windowlicker");
    addListen(2, first, now);
    storeAndAnnounce(first, "NowPlayingWidget");
    // The listen lies in the past of the real clock, so the track is shown as stale at once.
    EXPECT_EQ(nextShown(), "Showing \"Windowlicker\" by Artist (stale)");

    // A reload of another kind is not for this widget; the next one of its own shows the record.
    const auto second = addTrack(3, "Flim");
    addListen(4, second, now + std::chrono::minutes(1));
    storeAndAnnounce(second, "SomeOtherWidget");
    reload.reloadTimelines("NowPlayingWidget");
    EXPECT_EQ(nextShown(), "Showing \"Flim\" by Artist (stale)");
}

TEST_F(OrvellWidgetsTest, AnUnknownSizeOnTheCommandLineIsRefused) {
    widget.setArguments({"--size", "large"});
    widget.start();
    ASSERT_TRUE(widget.waitForFinished(20'000));
    EXPECT_NE(widget.exitCode(), 0);
    EXPECT_TRUE(widget.readAll().contains("Unknown size \"large\""));
}

} // namespace
} // namespace orvell::testing
