/*
 * Describes the Shortcuts channel type as a single value: what it can do, which legacy settings
 * feed its configuration, where its menu entries go, what diagnostics print and how its channel
 * class is registered.
 */
#include "core/channels/shortcuts/ShortcutsChannelType.h"

#include "core/channels/shortcuts/ShortcutsChannel.h"

namespace orvell {

namespace {

// The workflow entries share one rule and differ only in their configuration key and legacy
// setting.
LegacyConfigEntry workflowSetting(std::string key, std::string setting) {
    return {.key = std::move(key), .setting = std::move(setting), .rule = LegacyRule::nonBlankText};
}

} // namespace

// The strings are contracts with other code: "autoWorkflow" is at once the needed key, a legacy
// target and the key ShortcutsChannel reads, so it must be renamed in all of them together.
ChannelTypeDescription shortcutsChannelType() {
    return {
        .type = ShortcutsChannel::type,
        .capabilities = {ChannelCapability::publishing},
        .automaticPublishingNeeds = "autoWorkflow",
        .legacy = {.config = {{.key = "autoPublish",
                               .setting = "shortcutsAutoSend",
                               .rule = LegacyRule::boolean,
                               .value = "false"},
                              workflowSetting("autoWorkflow", "shortcutsAutoWorkflow"),
                              workflowSetting("manualWorkflow", "shortcutsManualWorkflow"),
                              workflowSetting("onLikeWorkflow", "shortcutsOnLikeWorkflow"),
                              workflowSetting("onUnlikeWorkflow", "shortcutsOnUnlikeWorkflow"),
                              workflowSetting("onForgetWorkflow", "shortcutsOnForgetWorkflow")}},
        .trackMenuPlacement = TrackMenuPlacement::actionSection,
        .runsClickWorkflow = true,
        .diagnosticsTitle = "Channel: Shortcuts",
        .diagnostics =
            [](ChannelDiagnosticsChapter& chapter) {
                chapter.addConfigured();
                // The fallback false agrees with the "false" of the autoPublish entry above;
                // change both together.
                chapter.addBoolSetting("Auto-send", "shortcutsAutoSend", false);
                chapter.addMaskedSetting("Auto workflow", "shortcutsAutoWorkflow");
                chapter.addMaskedSetting("Manual workflow", "shortcutsManualWorkflow");
                chapter.addStatistics();
            },
        .channel = registration<ShortcutsChannel>(),
    };
}

} // namespace orvell
