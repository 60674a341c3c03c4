/*
 * Runs the two hand-offs to desktop helpers against fakes: a mocked service on a private D-Bus for
 * the file manager, and a shell script on PATH for xdg-email. The bus tests pass the mock's
 * connection in, while the mail tests change the PATH of the whole process and put it back.
 * Besides the returned bool, the tests compare the exact arguments that reached the other side.
 */
#include "ui/shared/QtDiagnosticsSharing.h"

#include "platform/notifications/testing/PrivateDBusMock.h"
#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace plintha {
namespace {

using testing::ElementsAre;

const QString fileManagerService = "org.freedesktop.FileManager1";
const QString fileManagerPath = "/org/freedesktop/FileManager1";

class QtDiagnosticsSharingTest : public testing::Test {
protected:
    QtTestApplication application;
};

struct FileManagerCase {
    const char* name;
    // The Python the mocked ShowItems runs; nothing leaves the method off the bus altogether.
    std::optional<QString> showItems;
    bool shown;
};

void PrintTo(const FileManagerCase& fileManagerCase, std::ostream* out) {
    *out << fileManagerCase.name;
}

class ShowItemsTest : public QtDiagnosticsSharingTest, public testing::WithParamInterface<FileManagerCase> {};

TEST_P(ShowItemsTest, AsksTheFileManagerToSelectTheFile) {
    platform::PrivateDBusMock fileManager(
        platform::PrivateDBusMock::Object{fileManagerService, fileManagerPath, fileManagerService});
    if (GetParam().showItems) {
        // The signature "ass" is an array of strings, the file URIs, followed by one string, the
        // startup id. The empty signature after it means the method returns nothing.
        fileManager.addMethod(fileManagerPath, fileManagerService, "ShowItems", "ass", "",
                              *GetParam().showItems);
    }
    // The space in the folder name is there to show the URL encoding: it has to arrive as %20.
    const std::filesystem::path report = "/home/user/My Desktop/Orvell-Diagnostics-Report.html";

    EXPECT_EQ(showItemInFileManager(report, fileManager.connection()), GetParam().shown);

    // The call is recorded even when the mocked method raises, so the failing case also proves
    // that the right file was asked for. Without the method there is nothing to look up.
    if (GetParam().showItems) {
        const auto calls = fileManager.methodCalls(fileManagerPath, "ShowItems");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].value(0).toStringList(),
                  QStringList{"file:///home/user/My%20Desktop/Orvell-Diagnostics-Report.html"});
        EXPECT_EQ(calls[0].value(1).toString(), "");
    }
}

// An empty QString still counts as a value, so "Answers" gets a ShowItems that does nothing and
// succeeds, whereas std::nullopt leaves the method out.
INSTANTIATE_TEST_SUITE_P(
    FileManagers, ShowItemsTest,
    testing::Values(
        FileManagerCase{"Answers", QString(), true},
        FileManagerCase{
            "Fails", "raise dbus.exceptions.DBusException('busy', name='org.freedesktop.DBus.Error.Failed')",
            false},
        FileManagerCase{"Missing", std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(QtDiagnosticsSharingTest, NoFileManagerOnTheBusIsAFailure) {
    // The bus works and carries an unrelated service, so the failure comes from the absent name
    // and not from a broken connection.
    platform::PrivateDBusMock otherService(
        platform::PrivateDBusMock::Object{"org.example.Other", "/org/example/Other", "org.example.Other"});

    EXPECT_FALSE(showItemInFileManager("/tmp/report.html", otherService.connection()));
}

// An xdg-email first on the path that writes its arguments, one a line, and exits with a given code.
class FakeXdgEmail {
public:
    // The old PATH is saved in the initialiser, before the body changes it.
    explicit FakeXdgEmail(int exitCode) : oldPath_(qgetenv("PATH")) {
        const auto script = folder_.path() / "xdg-email";
        // The shell's printf repeats its format for each argument, and the quoted "$@" keeps an
        // argument with spaces on one line. The temporary stream closes at the end of the
        // statement, so the script is complete before it can be run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record().string() << "'\nexit "
                              << exitCode << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // The folder goes in front, so this script wins over an installed xdg-email while other
        // programs can still be found.
        qputenv("PATH", QByteArray::fromStdString(folder_.path().string()) + ":" + oldPath_);
    }
    // The destructor body runs before the members are destroyed, so PATH stops naming the folder
    // before the folder goes.
    ~FakeXdgEmail() { qputenv("PATH", oldPath_); }

    FakeXdgEmail(const FakeXdgEmail&) = delete;
    FakeXdgEmail& operator=(const FakeXdgEmail&) = delete;

    std::filesystem::path record() const { return folder_.path() / "arguments"; }
    // Gives an empty string when the script has not run, as there is no record to read then.
    std::string arguments() const {
        std::ifstream file(record());
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    platform::TemporaryDirectory folder_{"orvell-xdg-email"};
    QByteArray oldPath_;
};

TEST_F(QtDiagnosticsSharingTest, ComposeHandsRecipientSubjectAndAttachmentToXdgEmailAsArguments) {
    FakeXdgEmail xdgEmail(0);
    // A shell would expand the $(...) and the backticks, so finding them unchanged in the record
    // shows that the subject was passed as a plain argument.
    const std::string subject = "Orvell 1.0 (7) feedback $(touch pwned) `id`";

    EXPECT_TRUE(
        composeEmailWithXdgEmail("support@example.org", subject, "/home/user/Desktop/My report.html"));

    EXPECT_EQ(xdgEmail.arguments(),
              "--subject\n" + subject +
                  "\n--attach\n/home/user/Desktop/My report.html\nsupport@example.org\n");
}

TEST_F(QtDiagnosticsSharingTest, ComposeFailsWhenXdgEmailReportsAFailure) {
    // The script writes its record before it exits with 3, which separates a helper that ran and
    // failed from one that was not started.
    FakeXdgEmail xdgEmail(3);

    EXPECT_FALSE(composeEmailWithXdgEmail("support@example.org", "feedback", "/tmp/report.html"));
    EXPECT_THAT(xdgEmail.arguments(), testing::HasSubstr("--attach\n/tmp/report.html\n"));
}

TEST_F(QtDiagnosticsSharingTest, ComposeFailsWithoutXdgEmail) {
    const auto oldPath = qgetenv("PATH");
    platform::TemporaryDirectory empty("orvell-no-xdg-email");
    // PATH holds nothing but an empty folder, so an xdg-email installed on the machine cannot be
    // found through it.
    qputenv("PATH", QByteArray::fromStdString(empty.path().string()));

    const bool composed = composeEmailWithXdgEmail("support@example.org", "feedback", "/tmp/report.html");

    qputenv("PATH", oldPath);
    EXPECT_FALSE(composed);
}

} // namespace
} // namespace plintha
