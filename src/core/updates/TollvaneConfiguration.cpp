/*
 * Translates two enums to and from text and JSON through one constant table per enum. Both
 * directions search the same table, so a name that encodes also decodes to the same case. The JSON
 * functions go through the public text functions and add only the failure for unknown text.
 */
#include "core/updates/TollvaneConfiguration.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace orvell {
namespace {

// A new case needs a row here as well as in the enum. The names are string literals, so views of
// them stay valid for the whole program.
constexpr std::array<std::pair<ApplicationPresentationStyle, std::string_view>, 3> styles{{
    {ApplicationPresentationStyle::standardWindow, "standardWindow"},
    {ApplicationPresentationStyle::menuBar, "menuBar"},
    {ApplicationPresentationStyle::mostlyHeadless, "mostlyHeadless"},
}};

constexpr std::array<std::pair<LaunchContext, std::string_view>, 3> contexts{{
    {LaunchContext::userInitiated, "userInitiated"},
    {LaunchContext::backgroundAutomation, "backgroundAutomation"},
    {LaunchContext::restored, "restored"},
}};

template <class Value, std::size_t Count>
std::string_view nameOf(const std::array<std::pair<Value, std::string_view>, Count>& table, Value value) {
    for (const auto& [candidate, name] : table)
        if (candidate == value) return name;
    // A value without a row gives an empty view, which encodes as "" and is refused on decoding.
    return {};
}

template <class Value, std::size_t Count>
std::optional<Value> valueOf(const std::array<std::pair<Value, std::string_view>, Count>& table,
                             std::string_view raw) {
    for (const auto& [value, name] : table)
        if (name == raw) return value;
    return std::nullopt;
}

template <class Value>
Value decoded(const nlohmann::json& json, std::optional<Value> (*parse)(std::string_view)) {
    // JSON that is not a string throws the library's type error here, before any lookup. For
    // "menubar" the lookup runs and finds nothing, because the table has "menuBar", and the error
    // below is thrown.
    const auto value = parse(json.get<std::string>());
    if (!value)
        throw nlohmann::json::other_error::create(501, "Cannot initialize from invalid raw value", &json);
    return *value;
}

} // namespace

std::string_view rawValue(ApplicationPresentationStyle style) {
    return nameOf(styles, style);
}

std::optional<ApplicationPresentationStyle> applicationPresentationStyle(std::string_view raw) {
    return valueOf(styles, raw);
}

std::string_view rawValue(LaunchContext context) {
    return nameOf(contexts, context);
}

std::optional<LaunchContext> launchContext(std::string_view raw) {
    return valueOf(contexts, raw);
}

void to_json(nlohmann::json& json, ApplicationPresentationStyle style) {
    json = std::string(rawValue(style));
}

void from_json(const nlohmann::json& json, ApplicationPresentationStyle& style) {
    // The target is assigned after decoding succeeds, so a throw leaves its old value.
    style = decoded(json, &applicationPresentationStyle);
}

void to_json(nlohmann::json& json, LaunchContext context) {
    json = std::string(rawValue(context));
}

void from_json(const nlohmann::json& json, LaunchContext& context) {
    context = decoded(json, &launchContext);
}

} // namespace orvell
