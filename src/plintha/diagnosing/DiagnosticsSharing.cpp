/*
 * Provides the two default sets of desktop operations, one for the running program and one for
 * tests. Neither does any desktop work: each member is filled with a placeholder that carries its
 * own "DiagnosticsSharing.<operation>" name. The names are plain strings, so renaming a member
 * means changing them by hand in both functions.
 */
#include "plintha/diagnosing/DiagnosticsSharing.h"

#include "platform/dependencies/Unimplemented.h"
#include "platform/dependencies/Unwired.h"

namespace plintha {

namespace {

using std::filesystem::path;
using ChooseDestination = std::optional<path>(const path&, std::string_view, std::string_view);
using ComposeEmail = bool(std::string_view, std::string_view, const path&);
using ShowReminder = void(std::string_view, std::string_view, std::string_view);

} // namespace

// The initialisers must keep the order in which DiagnosticsSharing declares its members, as C++
// requires. A member left out would still compile but be an empty std::function, which throws
// std::bad_function_call without naming the operation. The operations returning bool also pass
// false, the result the struct uses for a request that nothing took.
DiagnosticsSharing DiagnosticsSharingKey::liveValue() {
    return {
        .desktopFolder = platform::unwired<path()>("DiagnosticsSharing.desktopFolder"),
        .chooseDestination = platform::unwired<ChooseDestination>("DiagnosticsSharing.chooseDestination"),
        .showInFileManager =
            platform::unwired<bool(const path&)>("DiagnosticsSharing.showInFileManager", false),
        .openFolder = platform::unwired<bool(const path&)>("DiagnosticsSharing.openFolder", false),
        .composeEmail = platform::unwired<ComposeEmail>("DiagnosticsSharing.composeEmail", false),
        .openMailUrl = platform::unwired<bool(const std::string&)>("DiagnosticsSharing.openMailUrl", false),
        .openFeedbackMail = platform::unwired<void(std::string_view)>("DiagnosticsSharing.openFeedbackMail"),
        .showReminder = platform::unwired<ShowReminder>("DiagnosticsSharing.showReminder"),
    };
}

// No result is passed along here, not even for the bool operations, so a test has to replace each
// operation its code path reaches.
DiagnosticsSharing DiagnosticsSharingKey::testValue() {
    return {
        .desktopFolder = platform::unimplemented<path()>("DiagnosticsSharing.desktopFolder"),
        .chooseDestination =
            platform::unimplemented<ChooseDestination>("DiagnosticsSharing.chooseDestination"),
        .showInFileManager =
            platform::unimplemented<bool(const path&)>("DiagnosticsSharing.showInFileManager"),
        .openFolder = platform::unimplemented<bool(const path&)>("DiagnosticsSharing.openFolder"),
        .composeEmail = platform::unimplemented<ComposeEmail>("DiagnosticsSharing.composeEmail"),
        .openMailUrl = platform::unimplemented<bool(const std::string&)>("DiagnosticsSharing.openMailUrl"),
        .openFeedbackMail =
            platform::unimplemented<void(std::string_view)>("DiagnosticsSharing.openFeedbackMail"),
        .showReminder = platform::unimplemented<ShowReminder>("DiagnosticsSharing.showReminder"),
    };
}

} // namespace plintha
