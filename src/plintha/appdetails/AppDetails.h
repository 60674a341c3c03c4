#pragma once

#include "platform/foundation/Date.h"
#include "plintha/appdetails/BundleInfoProviding.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plintha {

// Who the running program is. Every value is computed from BundleInfo::main() and the process on
// first read and then kept for the life of the process; safe from any thread.
class AppDetails {
public:
    AppDetails() = delete;

    static const std::string& idString();
    static const std::string& name();
    static const std::string& version();
    static const std::string& build();
    // "2.1 (57)"
    static const std::string& versionWithBuild();
    // "co.tavrin.Orvell / 2.1 (57) / PID: 4242"
    static const std::string& details();
    static platform::Date buildDate();
    static bool isPreviewBuild();
    static bool isSandboxed();

    // The readers behind the values above, for any bundle.
    static std::string idString(const BundleInfoProviding& bundle);
    static std::string name(const BundleInfoProviding& bundle);
    static std::string version(const BundleInfoProviding& bundle);
    static std::string build(const BundleInfoProviding& bundle);
    static std::string versionWithBuild(const BundleInfoProviding& bundle);
    static std::string details(const BundleInfoProviding& bundle, long processID);

    // The creation time of the first candidate file that has one (its modification time where the
    // file system keeps no creation time), else `fallback`.
    static platform::Date buildDate(const std::vector<std::filesystem::path>& candidates,
                                    platform::Date fallback);
    // True exactly for the value "1" of "XCODE_RUNNING_FOR_PREVIEWS".
    static bool isPreviewBuild(const char* previewVariableValue);
    // A path that is missing or not writable counts as sandboxed.
    static bool isSandboxed(const std::filesystem::path& probe);
};

} // namespace plintha
