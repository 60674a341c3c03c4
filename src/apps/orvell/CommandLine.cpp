/*
 * Turns a launch's arguments into either an exit with text for the terminal, or the links and
 * hidden flag to start with. The first check that applies ends the parsing: parser errors, help,
 * version, then each positional argument and last the links' combined size. Nothing is printed and
 * the process is not ended here; the result only carries text and status in `exit`.
 */
#include "apps/orvell/CommandLine.h"

#include "core/clients/LaunchAtLoginClient.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "ui/shell/SingleInstance.h"

#include <QCommandLineParser>
#include <QUrl>

#include <string>

namespace orvell {

namespace {

CommandLine refuse(const QString& reason) {
    return {.exit = CommandLine::Exit{.status = CommandLine::usageErrorStatus,
                                      .errors = reason.toStdString() + "\nTry 'orvell --help' for more.\n"}};
}

// StrictMode makes a malformed link invalid instead of repairing it. "ORVELL:x" passes, while a
// bare "orvell" has no scheme and does not.
bool isOrvellLink(const QString& argument) {
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QStringLiteral("orvell"), Qt::CaseInsensitive) == 0;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Recognises the music playing around you and publishes your listens.\n"
        "Started without arguments it runs in the system tray. Starting it again while it runs brings\n"
        "its window forward (the History window, or the Welcome window until that has been seen)."));
    const auto help = parser.addHelpOption();
    const auto version = parser.addVersionOption();
    // QCommandLineOption takes names without leading dashes, so the constant's first two
    // characters are cut off.
    const QCommandLineOption hidden(QString::fromLatin1(hiddenLaunchArgument.substr(2)),
                                    QStringLiteral("Start without opening windows, as at login."));
    parser.addOption(hidden);
    parser.addPositionalArgument(QStringLiteral("links"),
                                 QStringLiteral("orvell: links to open, such as those of a login's return."),
                                 QStringLiteral("[orvell:link...]"));
    // Unlike process(), parse() neither prints nor exits, so an unknown option comes back as a
    // result and help and version are left to the checks below.
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    if (parser.isSet(help)) return {.exit = Exit{.output = parser.helpText().toStdString()}};
    if (parser.isSet(version)) {
        return {.exit = Exit{.output = plintha::AppDetails::name() + " " +
                                       plintha::AppDetails::versionWithBuild() + "\n"}};
    }
    CommandLine commandLine{.isHidden = parser.isSet(hidden)};
    for (const auto& argument : parser.positionalArguments()) {
        // One bad argument refuses the whole launch: links already collected are dropped with
        // `commandLine`.
        if (!isOrvellLink(argument)) return refuse(QStringLiteral("Not an orvell: link: ") + argument);
        commandLine.urls.push_back(argument.toStdString());
    }
    // A running instance would drop them; refused here, the user at least learns why.
    if (!SingleInstance::canHandOver(commandLine.urls)) {
        return refuse(QString::fromStdString(platform::localized(
            "commandLine.linksTooLong",
            "The orvell: links are too long to open (more than {0} bytes together).",
            "Shown on the terminal when a launch's links are refused; {0} is the largest size in bytes",
            std::to_string(SingleInstance::maximumMessageSize))));
    }
    return commandLine;
}

} // namespace orvell
