#include "core/services/DiagnosticsChapters.h"

#include "core/channels/ChannelKeychain.h"
#include "core/channels/ChannelRegistry.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/services/ChannelDiagnosticsHelper.h"
#include "core/services/DiagnosticsMasking.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/DateFormatting.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <unistd.h>

namespace orvell {

namespace {

constexpr int statisticsLimit = 10;

std::string text(bool value) {
    return value ? "true" : "false";
}

std::shared_ptr<platform::UserDefaults> settings() {
    return platform::dependency<platform::UserDefaultsKey>();
}

bool boolSetting(std::string_view key, bool fallback) {
    return settings()->boolValue(key).value_or(fallback);
}

std::string stringSetting(std::string_view key) {
    return settings()->stringValue(key).value_or("");
}

std::string clickActionName(std::string_view key) {
    const auto stored = settings()->stringValue(key);
    if (!stored) return "None";
    if (const auto type = fromRawValue<ChannelType>(*stored)) return std::string(defaultDisplayName(*type));
    return *stored;
}

std::string dateText(platform::Date date) {
    return platform::formatDateTime(date, platform::DateTimeStyle::mediumStyle,
                                    platform::DateTimeStyle::shortStyle);
}

// A keychain item of the type's default instance; a read that fails counts as missing.
std::optional<std::string> keychainItem(const ChannelKeychain& keychain, const std::string& key) {
    try {
        return keychain.string(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> defaultInstanceItem(ChannelType type, const std::string& key) {
    return keychainItem(ChannelKeychain(ChannelInstanceID{std::string(rawValue(type))}), key);
}

// The set-up check of the type as this build's channel of it answers it.
std::optional<bool> registeredTypeConfigured(ChannelType type) {
    for (const auto& available : platform::dependency<ChannelRegistryKey>().availableChannels()) {
        if (available.channelType == type) return available.isConfigured();
    }
    return std::nullopt;
}

bool isSwitchedOn(ChannelType type) {
    const std::string raw(rawValue(type));
    const bool takesFurtherInstances =
        type == ChannelType::customRocksky || type == ChannelType::lbCompatible;
    const auto enabled = settings()->stringArrayValue("enabledChannels").value_or(std::vector<std::string>{});
    return std::any_of(enabled.begin(), enabled.end(), [&](const std::string& element) {
        return element == raw || (takesFurtherInstances && element.starts_with(raw + ":"));
    });
}

void addMaskedItem(ChapterRows& rows, const std::string& key, const std::optional<std::string>& value) {
    if (value) rows[key] = masked(*value);
}

void addMaskedSetting(ChapterRows& rows, const std::string& key, std::string_view setting) {
    const auto value = stringSetting(setting);
    if (!plintha::isBlank(value)) rows[key] = masked(value);
}

void addConfigured(ChapterRows& rows, ChannelType type) {
    if (const auto configured = registeredTypeConfigured(type)) rows["Configured"] = text(*configured);
}

void addLastActivity(ChapterRows& rows, ChannelType type, const std::string& key) {
    if (const auto date = ChannelDiagnosticsHelper::lastPublicationDate(type)) rows[key] = dateText(*date);
}

void addStatistics(ChapterRows& rows, ChannelType type) {
    const auto stats = ChannelDiagnosticsHelper::publishStats(type, statisticsLimit);
    if (!stats) return;
    rows["Recent publishes"] = stats->summary() + " " + stats->sparkline();
    for (std::size_t index = 0; index < stats->recentErrors.size(); ++index)
        rows["Recent error " + std::to_string(index + 1)] = stats->recentErrors[index];
}

void addActivityPubAccount(ChapterRows& rows) {
    rows["Auto-post"] = text(boolSetting("activityPubAutoPostEnabled", false));
    const auto visibility = fromRawValue<ActivityPubPostVisibility>(stringSetting("activityPubVisibility"))
                                .value_or(ActivityPubPostVisibility::publicVisibility);
    rows["Visibility"] = std::string(rawValue(visibility));
    const auto username = defaultInstanceItem(ChannelType::activitypub, "username");
    const auto serverURL = defaultInstanceItem(ChannelType::activitypub, "serverURL");
    if (!username || !serverURL) return;
    const auto components = plintha::URLComponents::parse(*serverURL);
    const auto host = components ? components->host() : std::string();
    if (host.empty()) return;
    rows["Handle"] = masked(*username + "@" + host);
    rows["Server"] = host;
}

void addFilesRows(ChapterRows& rows, const ExportsFolderAccess& access) {
    rows["Folder access granted"] = text(access.isGranted());
    rows["Export JSONL"] = text(boolSetting("filesExportJSONL", true));
    rows["Export CSV"] = text(boolSetting("filesExportCSV", false));
    const auto& folder = access.bookmarkURL();
    if (!folder) return;
    rows["Export folder"] = masked(folder->string());
    // Only a folder that is there can be asked; one gone since start-up gives neither row.
    std::error_code missing;
    if (!std::filesystem::is_directory(*folder, missing)) return;
    rows["Folder writable"] = text(::access(folder->c_str(), W_OK) == 0);

    std::optional<std::filesystem::file_time_type> latest;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(*folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (name.starts_with(".") || !name.starts_with("tracks-")) continue;
        if (!name.ends_with(".jsonl") && !name.ends_with(".csv")) continue;
        std::error_code timeError;
        const auto modified = entry->last_write_time(timeError);
        if (!timeError && (!latest || modified > *latest)) latest = modified;
    }
    if (!latest) return;
    rows["Last write"] = dateText(
        std::chrono::time_point_cast<platform::Date::duration>(std::chrono::file_clock::to_sys(*latest)));
}

} // namespace

ChapterRows appSettingsRows(const ApplicationDiagnosticsSources& sources) {
    constexpr double defaultWindow = 300;
    auto window = settings()->doubleValue("deduplicationWindow").value_or(defaultWindow);
    if (!std::isfinite(window) || std::abs(window) >= 9.2e18) window = defaultWindow;
    return {
        {"Launch at login", text(sources.isLaunchAtLoginEnabled())},
        {"Show History on app launch", text(boolSetting("showHistoryOnAppLaunch", true))},
        {"Deduplication window", std::to_string(static_cast<std::int64_t>(window)) + "s"},
    };
}

ChapterRows notificationWidgetRows() {
    ChapterRows rows{
        {"Notifications enabled", text(boolSetting("showTrackNotifications", true))},
        {"Notification click action", clickActionName("notificationClickAction")},
        {"Widget click action", clickActionName("widgetClickAction")},
    };
    if (settings()->stringValue("notificationClickAction") == "shortcuts") {
        addMaskedSetting(rows, "Notification click workflow", "notificationClickWorkflow");
    }
    return rows;
}

ChapterRows appStateRows(const ApplicationDiagnosticsSources& sources) {
    return {{"Baseline enrichment queue", std::to_string(sources.baselineQueueLength())}};
}

std::string channelChapterTitle(ChannelType type) {
    switch (type) {
    case ChannelType::activitypub:
        return "Channel: ActivityPub";
    case ChannelType::appleMusic:
        return "Channel: Apple Music";
    case ChannelType::bluesky:
        return "Channel: Bluesky";
    case ChannelType::customRocksky:
        return "Channel: Custom Rocksky";
    case ChannelType::deezer:
        return "Channel: Deezer";
    case ChannelType::files:
        return "Channel: Files";
    case ChannelType::lastfm:
        return "Channel: Last.fm";
    case ChannelType::lbCompatible:
        return "Channel: LB-Compatible";
    case ChannelType::listenbrainz:
        return "Channel: ListenBrainz";
    case ChannelType::maloja:
        return "Channel: Maloja";
    case ChannelType::rocksky:
        return "Channel: Rocksky";
    case ChannelType::shortcuts:
        return "Channel: Shortcuts";
    case ChannelType::spotify:
        return "Channel: Spotify";
    }
    return "Channel";
}

ChapterRows channelChapterRows(ChannelType type, const ExportsFolderAccess& folderAccess) {
    ChapterRows rows{{" Enabled", text(isSwitchedOn(type))}};
    const auto has = [type](const std::string& key) { return defaultInstanceItem(type, key).has_value(); };
    switch (type) {
    case ChannelType::activitypub:
        addConfigured(rows, type);
        addActivityPubAccount(rows);
        addLastActivity(rows, type, "Last post");
        addStatistics(rows, type);
        break;
    case ChannelType::appleMusic:
    case ChannelType::deezer:
        rows["Configured"] = "true";
        break;
    case ChannelType::bluesky:
        addConfigured(rows, type);
        addMaskedItem(rows, "Handle", defaultInstanceItem(type, "handle"));
        addLastActivity(rows, type, "Last post");
        addStatistics(rows, type);
        break;
    case ChannelType::customRocksky:
        rows["Has token"] = text(has("userToken"));
        addMaskedItem(rows, "Username", defaultInstanceItem(type, "username"));
        addLastActivity(rows, type, "Last scrobble");
        addStatistics(rows, type);
        break;
    case ChannelType::files:
        addConfigured(rows, type);
        addFilesRows(rows, folderAccess);
        break;
    case ChannelType::lastfm:
        rows["Configured"] = text(has("sessionKey"));
        rows["Auto-scrobble"] = text(boolSetting("lastFMAutoScrobble", true));
        addMaskedItem(rows, "Username", keychainItem(ChannelKeychain::legacy(type), "username"));
        addLastActivity(rows, type, "Last scrobble");
        addStatistics(rows, type);
        break;
    case ChannelType::lbCompatible: {
        addConfigured(rows, type);
        rows["Auto-scrobble"] = text(boolSetting("lbCompatible1AutoScrobble", true));
        const auto displayName = stringSetting("lbCompatible1DisplayName");
        if (!plintha::isBlank(displayName)) rows["Display name"] = displayName;
        addMaskedSetting(rows, "Base URL", "lbCompatible1BaseURL");
        addMaskedItem(rows, "Username", defaultInstanceItem(type, "username"));
        addLastActivity(rows, type, "Last scrobble");
        addStatistics(rows, type);
        break;
    }
    case ChannelType::listenbrainz:
        rows["Configured"] = text(has("userToken"));
        rows["Auto-scrobble"] = text(boolSetting("listenBrainzAutoScrobble", true));
        addMaskedItem(rows, "Username", keychainItem(ChannelKeychain::legacy(type), "username"));
        addLastActivity(rows, type, "Last scrobble");
        addStatistics(rows, type);
        break;
    case ChannelType::maloja: {
        const auto config = ChannelDiagnosticsHelper::defaultInstanceConfig(type);
        const auto baseURL =
            config ? config->find("baseURL") : std::map<std::string, std::string>::const_iterator{};
        const bool hasBaseURL = config && baseURL != config->end() && !plintha::isBlank(baseURL->second);
        rows["Configured"] = text(hasBaseURL && has("apiKey"));
        addLastActivity(rows, type, "Last scrobble");
        addStatistics(rows, type);
        break;
    }
    case ChannelType::rocksky:
        rows["Configured"] = text(has("userToken"));
        addMaskedItem(rows, "Username", defaultInstanceItem(type, "username"));
        addLastActivity(rows, type, "Last scrobble");
        addStatistics(rows, type);
        break;
    case ChannelType::shortcuts:
        addConfigured(rows, type);
        rows["Auto-send"] = text(boolSetting("shortcutsAutoSend", false));
        addMaskedSetting(rows, "Auto workflow", "shortcutsAutoWorkflow");
        addMaskedSetting(rows, "Manual workflow", "shortcutsManualWorkflow");
        addStatistics(rows, type);
        break;
    case ChannelType::spotify:
        addConfigured(rows, type);
        addMaskedItem(rows, "Username", defaultInstanceItem(type, "username"));
        break;
    }
    return rows;
}

std::vector<plintha::DiagnosticsChapter>
applicationChapters(ApplicationDiagnosticsSources sources,
                    std::function<const ExportsFolderAccess&()> folderAccess) {
    const auto chapter = [](std::string title, std::function<ChapterRows()> rows) {
        return plintha::DiagnosticsChapter{
            .title = std::move(title), .content = [rows = std::move(rows)] {
                const auto table = rows();
                return plintha::HtmlFragment::keyValueTable({table.begin(), table.end()});
            }};
    };
    std::vector<plintha::DiagnosticsChapter> chapters{
        chapter("App Settings", [sources] { return appSettingsRows(sources); }),
        chapter("Notifications & Widgets", [] { return notificationWidgetRows(); }),
        chapter("App State", [sources] { return appStateRows(sources); }),
    };
    using enum ChannelType;
    for (const auto type : {activitypub, appleMusic, bluesky, customRocksky, deezer, files, lastfm,
                            lbCompatible, listenbrainz, maloja, rocksky, shortcuts, spotify}) {
        chapters.push_back(chapter(channelChapterTitle(type), [type, folderAccess] {
            return channelChapterRows(type, folderAccess());
        }));
    }
    return chapters;
}

} // namespace orvell
