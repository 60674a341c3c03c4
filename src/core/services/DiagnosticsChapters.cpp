/*
 * Builds the tables that the application adds to its diagnostics report. applicationChapters()
 * settles titles and order at once but wraps each table in a function, so settings, keychain and
 * database are read when a chapter's content is made. For a channel type, channelChapterRows()
 * hands a ChapterOfType to the diagnostics function in the type's catalog description; that
 * function adds its rows through the chapter, which does the masking and date formatting. Rows are
 * kept in a map by label, so adding a label twice keeps the later value, and labels decide the
 * order shown.
 */
#include "core/services/DiagnosticsChapters.h"

#include "core/channels/framework/ChannelDiagnosticsChapter.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/registry/StandardChannels.h"
#include "core/services/ChannelDiagnosticsHelper.h"
#include "core/services/DiagnosticsMasking.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/DateFormatting.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace orvell {

namespace {

// The number of publishes asked for when a channel chapter sums up its recent history.
constexpr int statisticsLimit = 10;

std::string text(bool value) {
    return value ? "true" : "false";
}

// Looked up anew on each call, so settings put in place by a dependency scope take effect at once.
std::shared_ptr<platform::UserDefaults> settings() {
    return platform::dependency<platform::UserDefaultsKey>();
}

// The fallback stands in when nothing is stored, so a row does not tell a default from an equal
// stored value.
bool boolSetting(std::string_view key, bool fallback) {
    return settings()->boolValue(key).value_or(fallback);
}

std::string stringSetting(std::string_view key) {
    return settings()->stringValue(key).value_or("");
}

// Nothing stored gives "None", a channel type gives its display name ("appleMusic" becomes "Apple
// Music"), and any other value is shown as stored.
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

// A missing, empty or whitespace-only setting adds no row.
void addMaskedSetting(ChapterRows& rows, const std::string& key, std::string_view setting) {
    const auto value = stringSetting(setting);
    if (!plintha::isBlank(value)) rows[key] = masked(value);
}

// A keychain item; a read that fails counts as missing.
std::optional<std::string> keychainItem(const ChannelKeychain& keychain, std::string_view key) {
    try {
        return keychain.string(std::string(key));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The set-up check of the type as this build's channel of it answers it.
std::optional<bool> registeredTypeConfigured(ChannelType type) {
    for (const auto& available : platform::dependency<ChannelRegistryKey>().availableChannels()) {
        // The first channel of the type answers. An empty result means that the registry offers
        // none, which callers must keep apart from "false".
        if (available.channelType == type) return available.isConfigured();
    }
    return std::nullopt;
}

// A type is on when its raw value is in the list, or, for types that take further instances, when
// one of those is: "customRocksky:0A1B" counts for customRocksky, while "lastfm:0A1B" does not
// count for lastfm. The colon keeps a raw value that merely begins with another one from matching.
bool isSwitchedOn(const ChannelTypeDescription& description) {
    const std::string raw(rawValue(description.type));
    const auto enabled = settings()->stringArrayValue("enabledChannels").value_or(std::vector<std::string>{});
    return std::any_of(enabled.begin(), enabled.end(), [&](const std::string& element) {
        return element == raw || (description.takesFurtherInstances && element.starts_with(raw + ":"));
    });
}

// A type's chapter over the settings, the keychain and the history database.
class ChapterOfType final : public ChannelDiagnosticsChapter {
public:
    ChapterOfType(ChannelType type, const ExportsFolderAccess& folderAccess)
        : type_(type), folderAccess_(folderAccess) {}

    ChapterRows& rows() { return rows_; }

    void addRow(const std::string& key, std::string value) override { rows_[key] = std::move(value); }
    // No value means no row, but an empty string still gets one, as masked() turns it into
    // "*****".
    void addMaskedRow(const std::string& key, const std::optional<std::string>& value) override {
        if (value) rows_[key] = masked(*value);
    }
    void addDate(const std::string& key, platform::Date date) override { rows_[key] = dateText(date); }
    // Leaves the row out, rather than showing "false", when no channel of the type is registered.
    void addConfigured() override {
        if (const auto configured = registeredTypeConfigured(type_)) addFlag("Configured", *configured);
    }
    void addLastActivity(const std::string& key) override {
        if (const auto date = ChannelDiagnosticsHelper::lastPublicationDate(type_)) addDate(key, *date);
    }
    void addStatistics() override {
        const auto stats = ChannelDiagnosticsHelper::publishStats(type_, statisticsLimit);
        // No statistics at all means no row; statistics over no entries still give a row that says
        // so.
        if (!stats) return;
        rows_["Recent publishes"] = stats->summary() + " " + stats->sparkline();
        // Numbered from 1 in the order the helper returns the errors.
        for (std::size_t index = 0; index < stats->recentErrors.size(); ++index)
            rows_["Recent error " + std::to_string(index + 1)] = stats->recentErrors[index];
    }

    // Returns the bare optional, unlike the function of the same name above, so a channel's
    // diagnostics can tell an unset flag from a stored false.
    std::optional<bool> boolSetting(std::string_view key) const override { return settings()->boolValue(key); }
    // The qualified name is needed: inside the class a plain stringSetting(key) would find this
    // method and call itself without end.
    std::string stringSetting(std::string_view key) const override { return orvell::stringSetting(key); }
    std::optional<std::string> keychainItem(std::string_view key) const override {
        // Uses the raw value alone as the instance identifier, so keychain items of further
        // instances, such as "lbCompatible:0A1B", are not looked at.
        return orvell::keychainItem(ChannelKeychain(ChannelInstanceID{std::string(rawValue(type_))}), key);
    }
    std::optional<std::string> legacyKeychainItem(std::string_view key) const override {
        return orvell::keychainItem(legacyKeychain(type_), key);
    }
    std::optional<ChannelInstance::Configuration> defaultInstanceConfig() const override {
        return ChannelDiagnosticsHelper::defaultInstanceConfig(type_);
    }
    const ExportsFolderAccess& exportsFolder() const override { return folderAccess_; }

private:
    ChannelType type_;
    // Borrowed, so the folder access has to outlive the chapter.
    const ExportsFolderAccess& folderAccess_;
    ChapterRows rows_;
};

} // namespace

// Calls isLaunchAtLoginEnabled directly, so that source must be set.
ChapterRows appSettingsRows(const ApplicationDiagnosticsSources& sources) {
    constexpr double defaultWindow = 300;
    auto window = settings()->doubleValue("deduplicationWindow").value_or(defaultWindow);
    // Converting a double that does not fit into a 64-bit integer is undefined, and the largest
    // such integer is about 9.22e18. Infinite, NaN and oversized values therefore show the default
    // of 300.
    if (!std::isfinite(window) || std::abs(window) >= 9.2e18) window = defaultWindow;
    // The conversion drops the fraction: a stored 90.9 appears as "90s".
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
    // The workflow matters only while a click runs a shortcut, so a name left over from earlier is
    // not shown under another action. An unset action compares unequal and adds nothing.
    if (settings()->stringValue("notificationClickAction") == "shortcuts") {
        addMaskedSetting(rows, "Notification click workflow", "notificationClickWorkflow");
    }
    return rows;
}

ChapterRows appStateRows(const ApplicationDiagnosticsSources& sources) {
    return {{"Baseline enrichment queue", std::to_string(sources.baselineQueueLength())}};
}

// A type without a title of its own in the catalog falls back to the plain "Channel".
std::string channelChapterTitle(ChannelType type) {
    const auto channelTypes = platform::dependency<ChannelTypeCatalogKey>();
    const auto& title = channelTypes.description(type).diagnosticsTitle;
    return title.empty() ? "Channel" : title;
}

ChapterRows channelChapterRows(ChannelType type, const ExportsFolderAccess& folderAccess) {
    const auto channelTypes = platform::dependency<ChannelTypeCatalogKey>();
    const auto& description = channelTypes.description(type);
    ChapterOfType chapter(type, folderAccess);
    // The leading space sorts before letters, which puts this row at the top of the table.
    chapter.addFlag(" Enabled", isSwitchedOn(description));
    // A type without a diagnostics function shows the row above and nothing else.
    if (description.diagnostics) description.diagnostics(chapter);
    // rows() returns a reference into the local chapter, so the move hands its map to the caller
    // without a copy.
    return std::move(chapter.rows());
}

std::vector<plintha::DiagnosticsChapter>
applicationChapters(ApplicationDiagnosticsSources sources,
                    std::function<const ExportsFolderAccess&()> folderAccess) {
    // Ties a title to a function for the rows. The function is stored by value because it runs
    // after applicationChapters() has returned.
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
    // The channel chapters by the types' raw values.
    std::vector<ChannelType> types;
    for (const auto& description : platform::dependency<ChannelTypeCatalogKey>().descriptions())
        types.push_back(description.type);
    // Sorted by raw value, not by title, so the order stays the same when a title changes.
    // "lastfm", "lbCompatible" and "listenbrainz" follow one another in that order.
    std::sort(types.begin(), types.end(),
              [](ChannelType left, ChannelType right) { return rawValue(left) < rawValue(right); });
    for (const auto type : types) {
        // folderAccess() is called when the rows are made, so the object it refers to has to be
        // alive then.
        chapters.push_back(chapter(channelChapterTitle(type), [type, folderAccess] {
            return channelChapterRows(type, folderAccess());
        }));
    }
    return chapters;
}

} // namespace orvell
