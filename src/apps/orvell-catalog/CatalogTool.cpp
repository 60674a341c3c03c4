#include "apps/orvell-catalog/CatalogTool.h"

#include "apps/orvell-catalog/CatalogCommand.h"
#include "apps/orvell-catalog/CatalogToolError.h"
#include "apps/orvell-catalog/ReferenceAudio.h"
#include "core/database/TrackDatabase.h"
#include "platform/l10n/Localized.h"
#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogStore.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <exception>

namespace orvell {

namespace {

// The catalogue the application reads, in its data folder.
std::filesystem::path catalogPath(const CatalogCommand& command) {
    if (command.catalogPath) return *command.catalogPath;
    const auto container = TrackDatabase::appGroupContainer();
    if (!container) throw CatalogToolError(CatalogToolErrorCode::noDataFolder);
    return *container / platform::CatalogStore::fileName;
}

void add(const std::filesystem::path& catalog, AddCommand command, std::ostream& out) {
    auto audio = readReferenceAudio(command.audioFile);
    auto& item = command.item;
    if (!item.details.duration) item.details.duration = audio.seconds;
    platform::CatalogStore(catalog).add(item, audio.fingerprint);
    out << platform::localized("catalogTool.added", "Added \"{}\" by {} as \"{}\".",
                               "Result of adding a recording; the arguments are title, artist and identifier",
                               item.title, item.artist, item.identifier)
        << '\n';
}

void list(const std::filesystem::path& catalog, std::ostream& out) {
    for (const auto& [item, fingerprint] : platform::CatalogStore::read(catalog).entries) {
        const auto& details = item.details;
        const auto duration = details.duration ? fmt::format("{:.1f}", *details.duration) : std::string();
        out << fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", item.identifier, item.title,
                           item.artist, details.albumTitle.value_or(""), details.releaseDate.value_or(""),
                           duration, details.isrc.value_or(""), fmt::join(details.genres, ", "),
                           details.appleMusicID.value_or(""), details.appleMusicURL.value_or(""),
                           details.artworkURL.value_or(""));
    }
}

void remove(const std::filesystem::path& catalog, const RemoveCommand& command, std::ostream& out) {
    // Opening for changes would create a missing file just to find it empty.
    if (!std::filesystem::exists(catalog))
        throw platform::CatalogError(platform::CatalogErrorCode::itemNotFound, command.identifier);
    platform::CatalogStore(catalog).remove(command.identifier);
    out << platform::localized("catalogTool.removed", "Removed \"{}\".",
                               "Result of removing a recording; the argument is its identifier",
                               command.identifier)
        << '\n';
}

void run(const CatalogCommand& command, std::ostream& out) {
    if (std::holds_alternative<HelpCommand>(command.action)) {
        out << catalogToolUsage();
        return;
    }
    const auto catalog = catalogPath(command);
    if (const auto* addition = std::get_if<AddCommand>(&command.action))
        add(catalog, *addition, out);
    else if (std::holds_alternative<ListCommand>(command.action))
        list(catalog, out);
    else
        remove(catalog, std::get<RemoveCommand>(command.action), out);
}

} // namespace

CatalogToolExit runCatalogTool(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    try {
        run(parseCatalogCommand(arguments), out);
        return CatalogToolExit::success;
    } catch (const CatalogToolError& error) {
        err << "orvell-catalog: " << error.what() << '\n';
        if (!error.isUsageError()) return CatalogToolExit::failure;
        err << '\n' << catalogToolUsage();
        return CatalogToolExit::usage;
    } catch (const std::exception& error) {
        err << "orvell-catalog: " << error.what() << '\n';
        return CatalogToolExit::failure;
    }
}

} // namespace orvell
