/*
 * Keeps the widget's size and window place as three separate entries of the settings suite it is
 * given. Each getter reads the suite afresh and holds no copy, so a setter's value is what the
 * next read finds.
 */
#include "core/widget/WidgetPreferences.h"

#include <string>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view familyKey = "nowPlayingWidgetFamily";
constexpr std::string_view xKey = "nowPlayingWidgetX";
constexpr std::string_view yKey = "nowPlayingWidgetY";

} // namespace

WidgetPreferences::WidgetPreferences(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

std::optional<WidgetFamily> WidgetPreferences::family() const {
    const auto stored = defaults_->stringValue(familyKey);
    // A stored name that is no known size counts as none, so familyToShow() falls back to small.
    return stored ? widgetFamily(*stored) : std::nullopt;
}

void WidgetPreferences::setFamily(WidgetFamily family) {
    defaults_->set(familyKey, std::string(rawValue(family)));
}

WidgetFamily WidgetPreferences::familyToShow(std::optional<WidgetFamily> commandLine) const {
    if (commandLine) return *commandLine;
    return family().value_or(WidgetFamily::small);
}

std::optional<WidgetPreferences::Position> WidgetPreferences::position() const {
    const auto x = defaults_->integerValue(xKey);
    const auto y = defaults_->integerValue(yKey);
    // The coordinates are separate entries; with one missing, the other is not paired with an
    // invented 0.
    if (!x || !y) return std::nullopt;
    return Position{static_cast<int>(*x), static_cast<int>(*y)};
}

void WidgetPreferences::setPosition(Position position) {
    defaults_->set(xKey, std::int64_t{position.x});
    defaults_->set(yKey, std::int64_t{position.y});
}

} // namespace orvell
