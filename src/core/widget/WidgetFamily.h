#pragma once

#include <optional>
#include <string_view>

namespace orvell {

// The sizes the Now Playing widget is drawn in.
enum class WidgetFamily { small, medium };

// "small" and "medium", as given on the command line and kept in the widget's settings.
std::string_view rawValue(WidgetFamily family);
std::optional<WidgetFamily> widgetFamily(std::string_view rawValue);

} // namespace orvell
