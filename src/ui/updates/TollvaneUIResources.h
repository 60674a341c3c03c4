#pragma once

#include "platform/l10n/Localization.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvell {

// The translations of the update views: a folder "Tollvane_TollvaneUI.bundle" shipped with the
// program, holding one JSON table of key → text per locale or language ("de.json", "de_AT.json").
// Without the folder the views keep their built-in English texts; that is logged, never fatal.
class TollvaneUIResources {
public:
    static constexpr std::string_view bundleName = "Tollvane_TollvaneUI.bundle";
    static constexpr std::string_view category = "TollvaneUI";

    // The bundle in the first candidate folder that holds one; absent candidates are skipped.
    static std::optional<std::filesystem::path>
    resolve(const std::vector<std::optional<std::filesystem::path>>& candidates);

    // Adds the bundle's tables for the localisation's locale and its language. A table that
    // cannot be read is logged and left out.
    static void load(const std::filesystem::path& bundle, platform::Localization& localization);

    // Once per process, on the first use of an update view: resolves the bundle next to the
    // program ("../share/orvell", then the program's folder) and loads it into the shared
    // localisation.
    static void ensureLoaded();
};

} // namespace orvell
