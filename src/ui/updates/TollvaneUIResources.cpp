/*
 * Finds the folder of translation tables and feeds its JSON files into a localisation. The views
 * enter through ensureLoaded(), which lists the candidate folders, lets resolve() pick one and
 * hands it to load() with the shared localisation. The once flag makes the outcome final for the
 * process: a folder that appears after a miss is not looked for again.
 */
#include "ui/updates/TollvaneUIResources.h"

#include "plintha/diagnosing/Log.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>

namespace orvell {

std::optional<std::filesystem::path>
TollvaneUIResources::resolve(const std::vector<std::optional<std::filesystem::path>>& candidates) {
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        const auto bundle = *candidate / bundleName;
        std::error_code error;
        if (std::filesystem::is_directory(bundle, error)) return bundle;
    }
    return std::nullopt;
}

void TollvaneUIResources::load(const std::filesystem::path& bundle, platform::Localization& localization) {
    const auto& locale = localization.locale();
    const auto language = locale.substr(0, locale.find_first_of("_-@"));
    for (const auto& name : {language, locale}) {
        const auto file = bundle / (name + ".json");
        std::error_code error;
        // A missing table is normal and skipped without a log entry: for "de_AT" either de.json or
        // de_AT.json may be absent.
        if (!std::filesystem::is_regular_file(file, error)) continue;
        try {
            std::ifstream stream(file);
            // The conversion also throws when a value is not a string, so one wrong entry drops
            // that whole table while the loop goes on to the next.
            const auto table = nlohmann::json::parse(stream).get<std::map<std::string, std::string>>();
            localization.addTranslations(name,
                                         platform::Localization::Translations(table.begin(), table.end()));
        } catch (const nlohmann::json::exception& exception) {
            plintha::logWarning(category, "Cannot read the texts " + file.string() + ": " + exception.what());
        }
    }
}

void TollvaneUIResources::ensureLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::optional<std::filesystem::path> programFolder;
        // Qt knows the program's folder only once an application object exists; without one both
        // candidates are absent and the warning below is logged.
        if (QCoreApplication::instance())
            programFolder = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
        const auto bundle =
            resolve({programFolder ? std::optional(*programFolder / ".." / "share" / "orvell") : std::nullopt,
                     programFolder});
        if (!bundle) {
            plintha::logWarning(category, "unable to find bundle named Tollvane_TollvaneUI; the update views "
                                          "show their built-in English texts");
            return;
        }
        load(*bundle, *platform::Localization::shared());
    });
}

} // namespace orvell
