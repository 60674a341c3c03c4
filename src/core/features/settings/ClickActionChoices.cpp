/*
 * Builds the options of the two click-action pickers, names them, and loads or saves the chosen
 * one. An empty optional stands for doing nothing throughout: it is the first option, has a label
 * of its own, and is saved by removing the setting. The picker argument selects the setting to
 * use, the wording of the labels and whether Shortcuts is offered. Saving does not compare a
 * choice with the offered options, so a stored type may be one that is no longer enabled.
 */
#include "core/features/settings/ClickActionChoices.h"

#include "core/events/SettingsKeys.h"
#include "platform/l10n/Localized.h"

#include <array>
#include <string>

namespace orvell {

namespace {

// The order here is the order in the picker. An enabled type that is not listed, such as bluesky,
// is not offered; Shortcuts is added separately.
constexpr std::array openableTypes{ChannelType::appleMusic, ChannelType::spotify, ChannelType::lastfm,
                                   ChannelType::listenbrainz, ChannelType::deezer};

const OptionalStringSetting& setting(ClickActionPicker picker) {
    return picker == ClickActionPicker::notification ? SettingsKeys::notificationClickAction
                                                     : SettingsKeys::widgetClickAction;
}

} // namespace

std::vector<std::optional<ChannelType>>
clickActionChoices(ClickActionPicker picker, const std::function<bool(ChannelType)>& isEnabled) {
    // The braces make a list of one empty element, so the result has an entry even when isEnabled
    // refuses every type.
    std::vector<std::optional<ChannelType>> choices{std::nullopt};
    for (const auto type : openableTypes) {
        if (isEnabled(type)) choices.emplace_back(type);
    }
    if (picker == ClickActionPicker::notification && isEnabled(ChannelType::shortcuts)) {
        choices.emplace_back(ChannelType::shortcuts);
    }
    return choices;
}

std::string clickActionLabel(ClickActionPicker picker, std::optional<ChannelType> choice) {
    if (!choice) {
        return platform::localized("settings.general.notificationClick.action.none", "Do nothing",
                                   "Choice of a click-action picker: a click does nothing");
    }
    // Tested before the picker, so Shortcuts has the same text for both.
    if (*choice == ChannelType::shortcuts) {
        return platform::localized("settings.general.notificationClick.action.shortcuts",
                                   "Run Shortcuts workflow",
                                   "Choice of the notification click-action picker");
    }
    const auto label = localizedLabel(*choice);
    if (picker == ClickActionPicker::widget) {
        return platform::localized("settings.widgets.clickAction.open %@", "Open track in {}",
                                   "Choice of the widget click-action picker; the argument is a service",
                                   label);
    }
    return platform::localized("settings.general.notificationClick.action.open %@", "Open in {}",
                               "Choice of the notification click-action picker; the argument is a service",
                               label);
}

std::optional<ChannelType> clickActionSelection(ClickActionPicker picker,
                                                const platform::UserDefaults& defaults) {
    const auto stored = setting(picker).read(defaults);
    if (!stored) return std::nullopt;
    return fromRawValue<ChannelType>(*stored);
}

void selectClickAction(ClickActionPicker picker, platform::UserDefaults& defaults,
                       std::optional<ChannelType> choice) {
    // The explicit optional gives both branches one type, which a bare string and nullopt do not
    // share.
    setting(picker).write(defaults, choice ? std::optional<std::string>(rawValue(*choice)) : std::nullopt);
}

} // namespace orvell
