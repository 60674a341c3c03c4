// Starts the real program offscreen in folders of its own, as a user would, and checks what the
// launch leaves behind, the hand-over of a later launch's URL and a clean end.
#include "core/database/ListenEvent.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackDatabase.h"
#include "core/database/testing/DamagedHistory.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/defaults/UserDefaults.h"
#include "plintha/appdetails/AppDetails.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <locale.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;

// Sanitizer builds start slowly; the guard only ends a wait that would otherwise never end.
constexpr auto guard = 120s;

bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

class OrvellLaunchTest : public ::testing::Test {
protected:
    // The test main gave this process folders of its own (HOME, XDG_*); the program inherits them.
    void SetUp() override {
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        // No session bus: the keychain is unavailable, which the launch logs and passes over.
        environment.insert(
            "DBUS_SESSION_BUS_ADDRESS",
            QString::fromStdString("unix:path=" + folder("XDG_RUNTIME_DIR").string() + "/no-bus"));
        // No sound server either: listening finds no input and keeps trying.
        environment.insert("PULSE_SERVER", QString::fromStdString(
                                               "unix:" + folder("XDG_RUNTIME_DIR").string() + "/no-pulse"));
    }

    static std::filesystem::path folder(const char* variable) { return std::getenv(variable); }

    void start(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.start(ORVELL_EXECUTABLE, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Runs a desktop tool to its end in this test's environment; its exit code.
    int runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& toolEnvironment) {
        QProcess tool;
        tool.setProcessEnvironment(toolEnvironment);
        tool.start(program, arguments);
        if (!tool.waitForFinished(std::chrono::milliseconds(guard).count())) return -1;
        const auto output = tool.readAllStandardOutput() + tool.readAllStandardError();
        if (tool.exitCode() != 0) ADD_FAILURE() << program.toStdString() << ": " << output.toStdString();
        return tool.exitCode();
    }

    int routedURLs() const {
        std::istringstream lines(contents(diagnosticsLog));
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Routing a URL to") != std::string::npos) ++count;
        }
        return count;
    }

    bool diagnosticsLogHas(const std::string& text) const {
        return contents(diagnosticsLog).find(text) != std::string::npos;
    }

    // Ends `process` as the session would and checks that everything stopped without a fault.
    void quitCleanly(QProcess& process) {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(std::chrono::milliseconds(guard).count()));
        const auto errors = process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(process.exitCode(), 0) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        // The tray reached the recognition and channel-health services through installed clients.
        for (const std::string client : {"MusicRecognitionServiceClient.", "ChannelHealthServiceClient."}) {
            EXPECT_EQ(errors.find(client), std::string::npos) << errors;
        }
        EXPECT_FALSE(std::filesystem::exists(socket));
    }

    bool hasFinalSchema() const {
        if (!std::filesystem::exists(database)) return false;
        try {
            platform::DatabaseConfiguration configuration;
            configuration.readOnly = true;
            platform::DatabaseQueue queue(database, configuration);
            return TrackDatabase::migrator().hasCompletedMigrations(queue);
        } catch (const std::exception&) {
            return false;
        }
    }

    // Waits until the program says on its error output that it cannot start, ends it as the
    // session would (which closes its dialog) and checks that it failed.
    void expectStartupFailure(QProcess& process, const std::string& text) {
        std::string errors;
        EXPECT_TRUE(waitUntil([&] {
            process.waitForReadyRead(50);
            errors += process.readAllStandardError().toStdString();
            return errors.find(text) != std::string::npos || process.state() == QProcess::NotRunning;
        }));
        EXPECT_NE(errors.find(text), std::string::npos) << errors;
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(std::chrono::milliseconds(guard).count()));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
    }

    QProcessEnvironment environment;
    std::filesystem::path database =
        folder("XDG_DATA_HOME") / "orvell" / std::string(TrackDatabase::fileName);
    std::filesystem::path socket = folder("XDG_RUNTIME_DIR") / "orvell.socket";
    std::filesystem::path diagnosticsLog = folder("XDG_STATE_HOME") / "orvell" / "diagnostics.log";
};

TEST_F(OrvellLaunchTest, LaunchesHandsLaterURLsToTheRunningInstanceAndQuitsCleanly) {
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitUntil([this] { return hasFinalSchema() && std::filesystem::exists(socket); }))
        << first.readAllStandardError().toStdString();

    QProcess second;
    start(second, {"orvell://widget/open?trackID=6F1A8D5C-2B4E-4C7A-9E3D-1A2B3C4D5E6F"});
    ASSERT_TRUE(second.waitForFinished(std::chrono::milliseconds(guard).count()));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    QProcess plain;
    start(plain, {});
    ASSERT_TRUE(plain.waitForFinished(std::chrono::milliseconds(guard).count()));
    EXPECT_EQ(plain.exitCode(), 0);
    EXPECT_EQ(plain.readAllStandardError().toStdString(),
              "Orvell is already running: its window comes forward.\n");
    // The first launch showed the Welcome window, which the running program brings forward.
    EXPECT_TRUE(waitUntil([this] {
        return diagnosticsLogHas("Started again: brought the shown windows forward");
    })) << contents(diagnosticsLog);

    EXPECT_TRUE(waitUntil([this] {
        std::istringstream lines(contents(diagnosticsLog));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Routing a URL to") != std::string::npos &&
                line.find("widget") != std::string::npos && line.find("/open") != std::string::npos) {
                return true;
            }
        }
        return false;
    })) << contents(diagnosticsLog);

    // The launch's channel-instance migration stored the default instances.
    platform::DatabaseConfiguration configuration;
    configuration.readOnly = true;
    platform::DatabaseQueue queue(database, configuration);
    const auto instances = queue.read([](platform::Database& db) {
        return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM channel_instances");
    });
    EXPECT_GT(instances, 0);

    quitCleanly(first);
    EXPECT_FALSE(diagnosticsLogHas("Failed to load channel instances")) << contents(diagnosticsLog);
}

TEST_F(OrvellLaunchTest, TheFirstLaunchShowsTheWelcomeWindowAndALaterOneAfterLetsGoDoesNot) {
    QProcess first;
    start(first, {});
    EXPECT_TRUE(waitUntil([&] { return diagnosticsLogHas("Opened the welcome window"); }));
    quitCleanly(first);

    // What "Let's go!" stores.
    platform::UserDefaults::atPath(platform::UserDefaults::suitePath(plintha::AppDetails::idString()))
        ->set("hasSeenWelcomeWindow", true);
    std::filesystem::remove(diagnosticsLog);
    QProcess later;
    start(later, {});
    // The History window is due instead.
    EXPECT_TRUE(waitUntil([&] { return diagnosticsLogHas("history window"); }));
    EXPECT_FALSE(diagnosticsLogHas("Opened the welcome window"));
    quitCleanly(later);
}

TEST_F(OrvellLaunchTest, QuittingWhileListeningEndsRecognitionCleanly) {
    platform::UserDefaults::suite(plintha::AppDetails::idString())->set("startListeningOnLaunch", true);
    QProcess app;
    start(app, {});
    ASSERT_TRUE(waitUntil([this] { return diagnosticsLogHas("Starting music recognition service"); }))
        << app.readAllStandardError().toStdString();

    quitCleanly(app);
    EXPECT_TRUE(diagnosticsLogHas("Stopping music recognition service")) << contents(diagnosticsLog);
}

TEST_F(OrvellLaunchTest, ADatabaseThatCannotBeOpenedIsNamedInADialogAndLeftUntouched) {
    std::filesystem::create_directories(database.parent_path());
    const std::string garbage(6000, 'x');
    std::ofstream(database, std::ios::binary) << garbage;

    QProcess app;
    start(app, {});
    expectStartupFailure(app, "Orvell could not open " + database.string() + ": SQLite error 26");

    EXPECT_EQ(contents(database), garbage);
}

// A SQLite shell left in a transaction on the history: the program says so, and goes on by
// itself once the lock is gone.
TEST_F(OrvellLaunchTest, ALockedHistoryDatabaseIsNamedAndTheLaunchGoesOnOnceTheLockIsGone) {
    TrackDatabase::open(database);
    platform::DatabaseQueue other(database);
    other.writeWithoutTransaction([](platform::Database& db) { db.execute("BEGIN EXCLUSIVE"); });

    QProcess app;
    start(app, {});
    std::string errors;
    ASSERT_TRUE(waitUntil([&] {
        app.waitForReadyRead(50);
        errors += app.readAllStandardError().toStdString();
        return errors.find("Another program keeps " + database.string() + " locked") != std::string::npos ||
               app.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(app.state(), QProcess::Running) << errors;

    other.writeWithoutTransaction([](platform::Database& db) { db.execute("COMMIT"); });
    EXPECT_TRUE(waitUntil([this] { return std::filesystem::exists(socket); })) << errors;
    quitCleanly(app);
}

// The header and every page the launch reads are sound; the check after launch finds the damage.
TEST_F(OrvellLaunchTest, AHistoryDatabaseDamagedInTheMiddleStopsTheProgramWithAMessage) {
    testing::writeHistoryDamagedInTheMiddle(database);

    QProcess app;
    start(app, {});
    expectStartupFailure(app,
                         "Orvell has stopped: The history database " + database.string() + " is damaged: ");
}

// Years of SongRec history, mirrored from the first launch on: listening starts while the import
// runs, and quitting ends the program without waiting for the import.
TEST_F(OrvellLaunchTest, ALargeSongRecImportHoldsBackNeitherListeningNorQuitting) {
    const auto settings = platform::UserDefaults::suite(plintha::AppDetails::idString());
    settings->set("startListeningOnLaunch", true);
    settings->set("mirrorNewShazamEntries", true);
    const auto history = folder("XDG_DATA_HOME") / "songrec" / "song_history.csv";
    std::filesystem::create_directories(history.parent_path());
    {
        std::ofstream file(history);
        file << "song_name,album,track_key,release_year,genre,recognition_date\n";
        const locale_t c = ::newlocale(LC_TIME_MASK, "C", nullptr);
        // 2026-12-17 14:10:11 UTC, then one song every three minutes.
        for (std::time_t index = 0, first = 1'797'516'611; index < 300'000; ++index) {
            const std::time_t seconds = first + index * 180;
            std::tm local{};
            ::localtime_r(&seconds, &local);
            char date[64];
            const auto length = ::strftime_l(date, sizeof date, "%c", &local, c);
            file << "Artist " << index % 500 << " - Song " << index % 5000 << ",Album," << 1000 + index % 5000
                 << ",2020,Pop," << std::string_view(date, length) << '\n';
        }
        ::freelocale(c);
    }

    QProcess app;
    start(app, {});
    ASSERT_TRUE(waitUntil([this] {
        return diagnosticsLogHas("Starting music recognition service") &&
               diagnosticsLogHas("Starting Shazam library import: 300000 items");
    })) << contents(diagnosticsLog);
    quitCleanly(app);
    EXPECT_TRUE(diagnosticsLogHas("Stopping music recognition service")) << contents(diagnosticsLog);
    EXPECT_FALSE(diagnosticsLogHas("Shazam import complete")) << contents(diagnosticsLog);
}

// With the single-instance socket out of reach (another runtime folder here, or a deleted
// socket), the data folder's lock still keeps a second program from publishing the same outbox.
TEST_F(OrvellLaunchTest, ASecondProgramOnTheSameDataFolderThatCannotHandOverExits) {
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitUntil([this] { return hasFinalSchema() && std::filesystem::exists(socket); }))
        << first.readAllStandardError().toStdString();

    const auto otherRuntime = folder("XDG_RUNTIME_DIR") / "other";
    std::filesystem::create_directory(otherRuntime);
    std::filesystem::permissions(otherRuntime, std::filesystem::perms::owner_all);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(otherRuntime.string()));
    QProcess second;
    start(second, {"orvell://widget/open"});
    expectStartupFailure(second, "Orvell is already running: Another Orvell is using the data in " +
                                     database.parent_path().string());
    EXPECT_FALSE(std::filesystem::exists(otherRuntime / "orvell.socket"));

    quitCleanly(first);
}

TEST_F(OrvellLaunchTest, TheCommandLineAnswersHelpAndVersionAndRefusesWhatItDoesNotKnow) {
    struct Case {
        QStringList arguments;
        int status;
        std::string output;
        std::string errors;
    };
    const std::vector<Case> cases{
        {{"--help"}, 0, "Usage: ", ""},
        {{"--help"}, 0, "Starting it again while it runs brings\nits window forward", ""},
        {{"-h"}, 0, "[orvell:link...]", ""},
        {{"--version"},
         0,
         plintha::AppDetails::name() + " " + plintha::AppDetails::versionWithBuild() + "\n",
         ""},
        {{"--frobnicate"}, 2, "", "Unknown option 'frobnicate'."},
        {{"https://example.org/"}, 2, "", "Not an orvell: link: https://example.org/"},
        {{"orvell://widget/open", "/home/me/song.mp3"}, 2, "", "Not an orvell: link: /home/me/song.mp3"},
        // More than a running instance takes in one hand-over.
        {{QString("orvell://widget/open?trackID=") + QString(70'000, 'a')},
         2,
         "",
         "The orvell: links are too long to open (more than 65536 bytes together)."},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.arguments.join(' ').toStdString());
        QProcess process;
        start(process, step.arguments);
        ASSERT_TRUE(process.waitForFinished(std::chrono::milliseconds(guard).count()));
        EXPECT_EQ(process.exitCode(), step.status);
        const auto output = process.readAllStandardOutput().toStdString();
        const auto errors = process.readAllStandardError().toStdString();
        EXPECT_NE(output.find(step.output), std::string::npos) << output;
        EXPECT_NE(errors.find(step.errors), std::string::npos) << errors;
        if (step.status != 0) {
            EXPECT_NE(errors.find("orvell --help"), std::string::npos) << errors;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(database));
}

// What scripts/run and an install register: a .desktop file whose links reach the running program
// both through a launcher that follows the Desktop Entry Specification (GLib's, here with a path
// full of characters that need quoting) and through xdg-open's generic mode, which splits the
// Exec line at blanks and takes no quotes.
TEST_F(OrvellLaunchTest, TheDesktopEntryValidatesAndItsLinksReachTheRunningProgramFromEveryLauncher) {
    QProcess app;
    start(app, {});
    ASSERT_TRUE(waitUntil([this] { return hasFinalSchema() && std::filesystem::exists(socket); }))
        << app.readAllStandardError().toStdString();
    const QString registerScript = ORVELL_SOURCE_DIR "/scripts/register-url-scheme";
    const auto desktopFile = QString::fromStdString(
        (folder("XDG_DATA_HOME") / "applications" / "co.tavrin.Orvell.desktop").string());

    const auto unusual = folder("XDG_RUNTIME_DIR") / "Orvell's build & $HOME" / "orvell";
    std::filesystem::create_directories(unusual.parent_path());
    std::filesystem::create_symlink(ORVELL_EXECUTABLE, unusual);
    ASSERT_EQ(runTool(registerScript, {QString::fromStdString(unusual.string())}, environment), 0);
    EXPECT_EQ(runTool("desktop-file-validate", {desktopFile}, environment), 0);
    EXPECT_TRUE(std::filesystem::exists(folder("XDG_DATA_HOME") / "icons" / "hicolor" / "scalable" / "apps" /
                                        "co.tavrin.Orvell.svg"));
    EXPECT_EQ(runTool("gio", {"launch", desktopFile, "orvell://widget/open?via=gio"}, environment), 0);
    EXPECT_TRUE(waitUntil([this] { return routedURLs() == 1; })) << contents(diagnosticsLog);

    const auto plain = folder("XDG_RUNTIME_DIR") / "plain" / "orvell";
    std::filesystem::create_directories(plain.parent_path());
    std::filesystem::create_symlink(ORVELL_EXECUTABLE, plain);
    ASSERT_EQ(runTool(registerScript, {QString::fromStdString(plain.string())}, environment), 0);
    auto generic = environment;
    for (const auto* variable :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        generic.remove(variable);
    // xdg-open hands links on only with a display; the program stays offscreen all the same.
    generic.insert("DISPLAY", ":none");
    generic.insert("QT_QPA_PLATFORM", "offscreen");
    EXPECT_EQ(runTool("xdg-open", {"orvell://widget/open?via=xdg-open"}, generic), 0);
    EXPECT_TRUE(waitUntil([this] { return routedURLs() == 2; })) << contents(diagnosticsLog);

    quitCleanly(app);
}

// The widget's "Open in Orvell" of a stored track reaches the running program, which shows the
// track's newest listen in the History window.
TEST_F(OrvellLaunchTest, TheWidgetsLinkShowsTheTracksNewestListenInTheHistory) {
    const auto trackID = *platform::UUID::parse("6F1A8D5C-2B4E-4C7A-9E3D-1A2B3C4D5E6F");
    const auto older = *platform::UUID::parse("00000000-0000-4000-8000-000000000001");
    const auto newest = *platform::UUID::parse("00000000-0000-4000-8000-000000000002");
    {
        std::filesystem::create_directories(database.parent_path());
        const auto stored = TrackDatabase::open(database);
        const platform::Date heard{std::chrono::sys_days{std::chrono::year{2026} / 1 / 2}};
        stored->dbQueue().write([&](platform::Database& db) {
            insertRecord(db,
                         Track{.id = trackID, .title = "Roygbiv", .artist = "Artist", .firstHeardAt = heard});
            insertRecord(
                db,
                ListenEvent{.id = newest, .trackID = trackID, .recognizedAt = heard + std::chrono::hours(2)});
            insertRecord(db, ListenEvent{.id = older, .trackID = trackID, .recognizedAt = heard});
        });
    }
    QProcess app;
    start(app, {});
    ASSERT_TRUE(waitUntil([this] { return hasFinalSchema() && std::filesystem::exists(socket); }))
        << app.readAllStandardError().toStdString();

    QProcess widget;
    start(widget, {QString::fromStdString("orvell://widget/open?trackID=" + trackID.toString())});
    ASSERT_TRUE(widget.waitForFinished(std::chrono::milliseconds(guard).count()));
    EXPECT_TRUE(waitUntil([&] { return diagnosticsLogHas("Showing the listen " + newest.toString()); }))
        << contents(diagnosticsLog);
    EXPECT_TRUE(diagnosticsLogHas("Opened the history window")) << contents(diagnosticsLog);
    quitCleanly(app);
}

// Without any install step the desktop learns at the first start which program opens orvell:
// links, such as the widget's; a later start leaves the entry as it is.
TEST_F(OrvellLaunchTest, TheFirstStartRegistersTheProgramForOrvellLinks) {
    const auto entry = folder("XDG_DATA_HOME") / "applications" / "co.tavrin.Orvell.desktop";
    ASSERT_FALSE(std::filesystem::exists(entry));
    QProcess app;
    start(app, {});
    ASSERT_TRUE(waitUntil([&] { return diagnosticsLogHas("Registered " + entry.string()); }))
        << contents(diagnosticsLog);
    const auto program = std::filesystem::canonical(ORVELL_EXECUTABLE).string();
    EXPECT_NE(contents(entry).find("\nExec=" + program + " %u\n"), std::string::npos) << contents(entry);
    EXPECT_EQ(runTool("desktop-file-validate", {QString::fromStdString(entry.string())}, environment), 0);
    QProcess query;
    query.setProcessEnvironment(environment);
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/orvell"});
    ASSERT_TRUE(query.waitForFinished(std::chrono::milliseconds(guard).count()));
    EXPECT_EQ(query.readAllStandardOutput().trimmed().toStdString(), "co.tavrin.Orvell.desktop");
    quitCleanly(app);

    const auto written = std::filesystem::last_write_time(entry);
    QProcess again;
    start(again, {});
    ASSERT_TRUE(waitUntil([this] { return hasFinalSchema() && std::filesystem::exists(socket); }));
    quitCleanly(again);
    EXPECT_EQ(std::filesystem::last_write_time(entry), written);
}

// The offscreen platform has no system tray, as GNOME without its extension or a bare window
// manager.
TEST_F(OrvellLaunchTest, WithoutASystemTrayTheUserIsToldAndAWindowOpens) {
    const auto settings = platform::UserDefaults::suite(plintha::AppDetails::idString());
    settings->set("hasSeenWelcomeWindow", true);
    settings->set("showHistoryOnAppLaunch", false);
    QProcess app;
    start(app, {});

    EXPECT_TRUE(waitUntil([this] {
        return diagnosticsLogHas("Opened the history window") ||
               diagnosticsLogHas("Opened the welcome window");
    })) << contents(diagnosticsLog);
    EXPECT_TRUE(diagnosticsLogHas(
        "No system tray is available: opening a window so that Orvell does not run unseen"));

    quitCleanly(app);
}

} // namespace
} // namespace orvell
