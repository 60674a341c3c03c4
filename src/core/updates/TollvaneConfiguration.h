#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvell {

struct AppIdentity {
    std::string name{};
    std::string bundleIdentifier{};
    std::string displayVersion{};
    std::string buildVersion{};
    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// The track of the running build, decided when it is built.
enum class DistributionTrack { beta, production, development };

enum class ApplicationPresentationStyle { standardWindow, menuBar, mostlyHeadless };

// How the current launch came about.
enum class LaunchContext { userInitiated, backgroundAutomation, restored };

// Raw values are the case names; any other text, in any other letter case, yields nothing.
std::string_view rawValue(ApplicationPresentationStyle style);
std::optional<ApplicationPresentationStyle> applicationPresentationStyle(std::string_view raw);
std::string_view rawValue(LaunchContext context);
std::optional<LaunchContext> launchContext(std::string_view raw);

// Encoded as the bare raw string; decoding another string throws nlohmann::json::other_error.
void to_json(nlohmann::json& json, ApplicationPresentationStyle style);
void from_json(const nlohmann::json& json, ApplicationPresentationStyle& style);
void to_json(nlohmann::json& json, LaunchContext context);
void from_json(const nlohmann::json& json, LaunchContext& context);

struct ChangelogConfiguration {
    // The Markdown document of the running version's release notes; absent when there is none.
    std::optional<std::filesystem::path> documentURL{};
    std::string version{};
    std::string title{};
    std::optional<std::string> fullReleaseNotesURL{};
    // Whether unread notes open by themselves after a restored launch.
    bool presentsOnRestoredLaunch = false;
    friend bool operator==(const ChangelogConfiguration&, const ChangelogConfiguration&) = default;
};

// What the application tells the update and release-notes package about itself.
struct TollvaneConfiguration {
    AppIdentity app{};
    DistributionTrack distribution = DistributionTrack::production;
    ApplicationPresentationStyle presentation = ApplicationPresentationStyle::menuBar;
    std::optional<ChangelogConfiguration> changelog{};
};

} // namespace orvell
