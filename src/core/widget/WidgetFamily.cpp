/*
 * Turns a size into its stored name and back; names match exactly, so "Medium" or "large" gives
 * nothing.
 */
#include "core/widget/WidgetFamily.h"

namespace orvell {

std::string_view rawValue(WidgetFamily family) {
    return family == WidgetFamily::medium ? "medium" : "small";
}

std::optional<WidgetFamily> widgetFamily(std::string_view rawValue) {
    if (rawValue == "small") return WidgetFamily::small;
    if (rawValue == "medium") return WidgetFamily::medium;
    return std::nullopt;
}

} // namespace orvell
