#include "plintha/diagnosing/DiagnosticsSharing.h"

#include "platform/dependencies/Unimplemented.h"
#include "platform/dependencies/Unwired.h"

namespace plintha {

namespace {

using std::filesystem::path;
using ChooseDestination = std::optional<path>(const path&, std::string_view, std::string_view);
using ShowReminder = void(std::string_view, std::string_view, std::string_view);

} // namespace

DiagnosticsSharing DiagnosticsSharingKey::liveValue() {
    return {
        .desktopFolder = platform::unwired<path()>("DiagnosticsSharing.desktopFolder"),
        .chooseDestination = platform::unwired<ChooseDestination>("DiagnosticsSharing.chooseDestination"),
        .revealInFileManager = platform::unwired<void(const path&)>("DiagnosticsSharing.revealInFileManager"),
        .composeEmail = platform::unwired<bool(std::string_view, std::string_view)>(
            "DiagnosticsSharing.composeEmail", false),
        .openFeedbackMail = platform::unwired<void(std::string_view)>("DiagnosticsSharing.openFeedbackMail"),
        .showReminder = platform::unwired<ShowReminder>("DiagnosticsSharing.showReminder"),
    };
}

DiagnosticsSharing DiagnosticsSharingKey::testValue() {
    return {
        .desktopFolder = platform::unimplemented<path()>("DiagnosticsSharing.desktopFolder"),
        .chooseDestination =
            platform::unimplemented<ChooseDestination>("DiagnosticsSharing.chooseDestination"),
        .revealInFileManager =
            platform::unimplemented<void(const path&)>("DiagnosticsSharing.revealInFileManager"),
        .composeEmail = platform::unimplemented<bool(std::string_view, std::string_view)>(
            "DiagnosticsSharing.composeEmail"),
        .openFeedbackMail =
            platform::unimplemented<void(std::string_view)>("DiagnosticsSharing.openFeedbackMail"),
        .showReminder = platform::unimplemented<ShowReminder>("DiagnosticsSharing.showReminder"),
    };
}

} // namespace plintha
