/*
 * Builds the compiled-in identities of the two programs and keeps the one that counts as the
 * running program's. That one starts as the application's and is replaced by installMain; main and
 * installMain reach it under one mutex.
 */
#include "plintha/appdetails/BundleInfo.h"

#include <mutex>
#include <utility>

namespace plintha {

namespace {

constexpr std::string_view applicationIdentifier = "co.tavrin.Orvell";

// Both programs take version and build from the same build-time macros and differ only in name and
// identifier.
BundleInfo::InfoDictionary builtInfo(std::string name) {
    return {{std::string(bundleNameKey), std::move(name)},
            {std::string(bundleShortVersionKey), std::string(ORVELL_VERSION)},
            {std::string(bundleVersionKey), std::string(ORVELL_BUILD_NUMBER)}};
}

std::mutex mainMutex;

// Returns a bare reference to shared state, so callers must hold mainMutex while they use it.
BundleInfo& mainInfo() {
    static BundleInfo info = BundleInfo::application();
    return info;
}

} // namespace

BundleInfo::BundleInfo(std::optional<std::string> identifier, InfoDictionary infoDictionary)
    : identifier_(std::move(identifier)), infoDictionary_(std::move(infoDictionary)) {}

std::optional<InfoValue> BundleInfo::object(std::string_view infoDictionaryKey) const {
    if (const auto found = infoDictionary_.find(infoDictionaryKey); found != infoDictionary_.end()) {
        return found->second;
    }
    return std::nullopt;
}

BundleInfo BundleInfo::application() {
    return BundleInfo(std::string(applicationIdentifier), builtInfo("Orvell"));
}

BundleInfo BundleInfo::widget() {
    return BundleInfo(std::string(applicationIdentifier) + ".widget", builtInfo("OrvellWidgets"));
}

// The copy is made before the lock is released, so a later installMain cannot change it.
BundleInfo BundleInfo::main() {
    std::lock_guard lock(mainMutex);
    return mainInfo();
}

void BundleInfo::installMain(BundleInfo info) {
    std::lock_guard lock(mainMutex);
    mainInfo() = std::move(info);
}

} // namespace plintha
