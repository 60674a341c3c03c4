/*
 * Carries out one catalogue command and reports the outcome as text and an exit code.
 * runCatalogTool parses the arguments and passes the command to run, which picks the function for
 * it. Trouble with single files comes back in the import summary and is printed file by file,
 * while a failure that stops the whole command travels as an exception to runCatalogTool, the one
 * place that turns exceptions into exit codes. The functions share no state of their own; what
 * they have in common is the catalogue file and the folder of covers that belongs to it.
 */
#include "apps/orvell-catalog/CatalogTool.h"

#include "apps/orvell-catalog/CatalogCommand.h"
#include "apps/orvell-catalog/CatalogToolError.h"
#include "core/database/TrackDatabase.h"
#include "platform/catalogimport/CatalogImporter.h"
#include "platform/foundation/ControlCharacters.h"
#include "platform/l10n/Localized.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/matching/CatalogError.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/StreamingMatcher.h"
#include "plintha/appdetails/AppDetails.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace orvell {

namespace {

// The catalogue the application reads, in its data folder.
std::filesystem::path catalogPath(const CatalogCommand& command) {
    // A path given by the user wins before the data folder is looked up, so the tool also works
    // where no such folder can be found.
    if (command.catalogPath) return *command.catalogPath;
    const auto container = TrackDatabase::appGroupContainer();
    if (!container) throw CatalogToolError(CatalogToolErrorCode::noDataFolder);
    return *container / platform::CatalogStore::fileName;
}

// Gives the text for a file that was not taken. An unchanged file has an empty text, and add
// passes over it before calling this. With no default label, a compiler that checks switches over
// enums can point out a new reason that has no case here.
std::string skipMessage(const platform::CatalogImportSummary::Skipped& skipped) {
    const auto file = skipped.file.string();
    switch (skipped.reason) {
    case platform::CatalogImportSkip::unchanged:
        return {};
    case platform::CatalogImportSkip::missingTags:
        return platform::localized(
            "catalogTool.skipped.missingTags",
            "The audio file \"{}\" has no title or no artist in its tags; give them with "
            "--title and --artist.",
            "A file the catalogue tool skipped; the argument is its path", file);
    case platform::CatalogImportSkip::otherIdentifier:
        return platform::localized("catalogTool.skipped.otherIdentifier",
                                   "The audio file \"{}\" is in the catalogue already as \"{}\".",
                                   "A file the catalogue tool skipped; the arguments are its path and the "
                                   "identifier it has",
                                   file, skipped.detail);
    case platform::CatalogImportSkip::unreadable:
        // The error is built for its text and not thrown, because one bad file must not end the
        // report on the others. An empty detail is replaced by a general phrase, or the sentence
        // would stop after its colon.
        return CatalogToolError(CatalogToolErrorCode::unreadableAudio, file,
                                skipped.detail.empty() ? std::string("it cannot be read") : skipped.detail)
            .what();
    case platform::CatalogImportSkip::undecodable:
        return CatalogToolError(CatalogToolErrorCode::unsupportedAudio, file, skipped.detail).what();
    case platform::CatalogImportSkip::tooShort:
        // The limit is taken from the matcher's default options and converted to seconds, so the
        // message follows when that default changes.
        return CatalogToolError(CatalogToolErrorCode::audioTooShort, file,
                                platform::Fingerprinter::secondsForItems(
                                    platform::StreamingMatcher::Options{}.minimumItems))
            .what();
    case platform::CatalogImportSkip::silent:
        return CatalogToolError(CatalogToolErrorCode::silentAudio, file).what();
    }
    // Each case above returns, so this is reached only by a value that no case names. Without it
    // such a value would run off the end of the function, which is undefined behaviour.
    return {};
}

// One line, redrawn in place: files done of all, files a second, and the time left at that rate.
void drawProgress(const platform::CatalogImportProgress& progress, std::ostream& err) {
    constexpr std::size_t width = 30;
    const auto seconds = std::chrono::duration<double>(progress.elapsed).count();
    // While no time has passed the rate is 0, which avoids a division by zero here and, through
    // the check below, in the time left.
    const auto rate = seconds > 0 ? static_cast<double>(progress.done) / seconds : 0.0;
    // With 30 of 120 files done in 60 seconds the rate is 0.5, so the other 90 files need 180
    // seconds, shown as 3:00.
    const auto left =
        rate > 0 ? static_cast<long>(static_cast<double>(progress.total - progress.done) / rate) : 0L;
    // Multiplying first matters in whole numbers: 30 * 7 / 20 gives 10 characters, while 7 / 20
    // alone would be 0. With no files at all the bar is full, which also avoids dividing by zero.
    // The number done must not exceed the total, or the width of the empty part would wrap around.
    const auto filled = progress.total == 0 ? width : width * progress.done / progress.total;
    // The carriage return goes back to the start of the line, so each drawing covers the one
    // before. The flush is needed because no line end follows. Minutes are not split into hours:
    // 5400 seconds show as 90:00.
    err << fmt::format("\r[{}{}] {}/{} files  {:.1f} files/s  {}:{:02} left ", std::string(filled, '#'),
                       std::string(width - filled, ' '), progress.done, progress.total, rate, left / 60,
                       left % 60)
        << std::flush;
    // The last state ends the line, so that the text printed next does not start behind the bar.
    if (progress.done == progress.total) err << '\n';
}

// Imports the paths and prints what became of the files. The result is false if a path was
// missing, or if a file named on the command line itself was skipped for any reason but being
// unchanged. Files merely found inside a folder may be skipped without failing the run.
bool add(const std::filesystem::path& catalog, const AddCommand& command, std::ostream& out,
         std::ostream& err, bool showProgress) {
    std::error_code error;
    // This is checked before the import, so nothing has been written when it throws. With an error
    // code, is_directory answers false for a path that does not exist, which leaves such a path to
    // the import. front() needs at least one path in the command.
    if (command.options.identifier && std::filesystem::is_directory(command.paths.front(), error))
        throw CatalogToolError(CatalogToolErrorCode::identifierForSeveralFiles);
    std::function<void(const platform::CatalogImportProgress&)> progress;
    // The callback refers to the caller's stream, so it must not be used after this function has
    // returned.
    if (showProgress) progress = [&err](const auto& state) { drawProgress(state, err); };
    // The import is finished before the first result is printed, which keeps the results apart
    // from the progress line.
    const auto summary = platform::importIntoCatalog(catalog, command.paths, command.options, progress);

    for (const auto& item : summary.added)
        out << platform::localized(
                   "catalogTool.added", "Added \"{}\" by {} as \"{}\".",
                   "Result of adding a recording; the arguments are title, artist and identifier", item.title,
                   item.artist, item.identifier)
            << '\n';
    for (const auto& item : summary.updated)
        out << platform::localized("catalogTool.updated", "Updated \"{}\" by {} as \"{}\": its file changed.",
                                   "Result of adding a recording again whose file changed; the arguments are "
                                   "title, artist and identifier",
                                   item.title, item.artist, item.identifier)
            << '\n';
    bool failed = !summary.missing.empty();
    // The paths are brought into canonical form because the lookup below compares whole paths: it
    // finds a skipped file only if the summary spells it the same way. weakly_canonical also
    // accepts a path that does not exist, so a missing one is in the set too.
    std::set<std::filesystem::path> namedFiles;
    for (const auto& path : command.paths) {
        if (!std::filesystem::is_directory(path, error))
            namedFiles.insert(std::filesystem::weakly_canonical(path, error));
    }
    std::map<platform::CatalogImportSkip, std::size_t> reasons;
    for (const auto& skipped : summary.skipped) {
        // Counting comes before the check for unchanged files, which get no line of their own but
        // do appear in the summary.
        ++reasons[skipped.reason];
        if (skipped.reason == platform::CatalogImportSkip::unchanged) continue;
        err << "orvell-catalog: " << skipMessage(skipped) << '\n';
        // An untagged file met while adding its folder gives a message and leaves the run
        // successful; the same file named directly makes it fail.
        failed = failed || namedFiles.contains(skipped.file);
    }
    // The summary holds just the paths here, so the reason is made from ENOENT and reads in the
    // system's words, such as "No such file or directory".
    for (const auto& path : summary.missing)
        err << "orvell-catalog: "
            << CatalogToolError(CatalogToolErrorCode::unreadableAudio, path.string(),
                                std::error_code(ENOENT, std::generic_category()).message())
                   .what()
            << '\n';

    // One file named alone is answered by its own line; folders and several files get the counts.
    if (command.paths.size() > 1 || namedFiles.size() != command.paths.size()) {
        // For a single path the set is empty when that path is a folder, which is how a folder
        // gets here. The seven skip reasons fall into the five counts after the colon, so these
        // add up to the number skipped. A reason that did not occur is created by the lookup with
        // a count of 0.
        out << platform::localized(
                   "catalogTool.summary",
                   "{} added, {} updated, {} skipped: {} unchanged, {} without title or artist, "
                   "{} unreadable or not audio, {} too short or silent, {} known under another identifier.",
                   "Summary of adding files; the arguments are counts", summary.added.size(),
                   summary.updated.size(), summary.skipped.size(),
                   reasons[platform::CatalogImportSkip::unchanged],
                   reasons[platform::CatalogImportSkip::missingTags],
                   reasons[platform::CatalogImportSkip::unreadable] +
                       reasons[platform::CatalogImportSkip::undecodable],
                   reasons[platform::CatalogImportSkip::tooShort] +
                       reasons[platform::CatalogImportSkip::silent],
                   reasons[platform::CatalogImportSkip::otherIdentifier])
            << '\n';
    }
    return !failed;
}

// Items without a known length are counted as items but add 0 seconds, so the total length covers
// the known ones.
void stats(const std::filesystem::path& catalog, std::ostream& out) {
    const auto contents = platform::CatalogStore::read(catalog);
    double seconds = 0;
    for (const auto& entry : contents.entries)
        seconds += entry.item.details.duration.value_or(0);
    std::error_code error;
    // A path with no file behind it is shown with a size of 0 rather than reported as an error.
    const auto bytes =
        std::filesystem::exists(catalog, error) ? std::filesystem::file_size(catalog, error) : 0;
    // The fraction is cut off after adding up, not for each item: 29.5 and 30.5 seconds make 60,
    // shown as 0:01:00.
    const auto total = static_cast<long>(seconds);
    // A total of 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, shown as 1:02:05.
    // Hours run on past 24, and a megabyte is a million bytes.
    out << platform::localized(
               "catalogTool.stats", "Items: {}\nTotal length: {}:{:02}:{:02}\nCatalogue: {} ({:.1f} MB)",
               "What the stats command prints; the arguments are the number of items, the hours, "
               "minutes and seconds of their total length, the catalogue's path and its size",
               contents.entries.size(), total / 3600, total / 60 % 60, total % 60, catalog.string(),
               static_cast<double>(bytes) / 1e6)
        << '\n';
}

// Prints one line of eleven columns for each entry, with no heading. A missing value leaves its
// column empty instead of dropping it, so that later columns keep their places.
void list(const std::filesystem::path& catalog, std::ostream& out) {
    // Naming the member directly keeps the whole returned object alive until the loop ends.
    // Reaching the entries through a function that returns a reference would not do so before
    // C++23.
    for (const auto& entry : platform::CatalogStore::read(catalog).entries) {
        const auto& item = entry.item;
        const auto& details = item.details;
        const auto duration = details.duration ? fmt::format("{:.1f}", *details.duration) : std::string();
        std::vector<std::string> fields{item.identifier,
                                        item.title,
                                        item.artist,
                                        details.albumTitle.value_or(""),
                                        details.releaseDate.value_or(""),
                                        duration,
                                        details.isrc.value_or(""),
                                        fmt::format("{}", fmt::join(details.genres, ", ")),
                                        details.appleMusicID.value_or(""),
                                        details.appleMusicURL.value_or(""),
                                        details.artworkURL.value_or("")};
        // A catalogue filled by an earlier version may hold tags with escape sequences, which
        // must not reach the terminal, and tabs, which would shift the columns.
        for (auto& field : fields)
            field = platform::withoutControlCharacters(field);
        // Joining comes after the cleaning because the separators are tabs themselves and would be
        // lost if the finished line were cleaned.
        out << fmt::format("{}\n", fmt::join(fields, "\t"));
    }
}

void remove(const std::filesystem::path& catalog, const RemoveCommand& command, std::ostream& out) {
    // Opening for changes would create a missing file just to find it empty.
    if (!std::filesystem::exists(catalog))
        throw platform::CatalogError(platform::CatalogErrorCode::itemNotFound, command.identifier);
    platform::CatalogStore store(catalog);
    // The item must go before the covers in use are gathered, or its own cover would still count
    // as shown. An unknown identifier ends the command here, before any cover is touched.
    store.remove(command.identifier);
    // A cover no other song shows goes with the song.
    std::set<std::string> covers;
    for (const auto& item : store.items())
        if (item.details.artworkURL) covers.insert(*item.details.artworkURL);
    // The set names the covers to keep, so it has to be complete: a stored cover left out of it is
    // deleted.
    platform::CatalogArtwork::removeUnused(platform::CatalogArtwork::folder(catalog), covers);
    out << platform::localized("catalogTool.removed", "Removed \"{}\".",
                               "Result of removing a recording; the argument is its identifier",
                               command.identifier)
        << '\n';
}

// False can come only from add; the other commands report failure by throwing.
bool run(const CatalogCommand& command, std::ostream& out, std::ostream& err, bool showProgress) {
    if (std::holds_alternative<HelpCommand>(command.action)) {
        out << catalogToolUsage();
        return true;
    }
    if (std::holds_alternative<VersionCommand>(command.action)) {
        out << "orvell-catalog " << plintha::AppDetails::version() << '\n';
        return true;
    }
    // Help and version are answered above this line, so they work even when no data folder can be
    // found.
    const auto catalog = catalogPath(command);
    if (const auto* addition = std::get_if<AddCommand>(&command.action))
        return add(catalog, *addition, out, err, showProgress);
    // The last branch takes what is left to be a removal. A new kind of command without a check of
    // its own would make std::get throw std::bad_variant_access there.
    if (std::holds_alternative<ListCommand>(command.action))
        list(catalog, out);
    else if (std::holds_alternative<StatsCommand>(command.action))
        stats(catalog, out);
    else
        remove(catalog, std::get<RemoveCommand>(command.action), out);
    return true;
}

} // namespace

CatalogToolExit runCatalogTool(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                               bool showProgress) {
    // Parsing is inside the try block as well, so mistakes in the arguments reach the same
    // handlers as failures of the command.
    try {
        return run(parseCatalogCommand(arguments), out, err, showProgress) ? CatalogToolExit::success
                                                                           : CatalogToolExit::failure;
    } catch (const CatalogToolError& error) {
        // This handler has to stand before the general one, which would also catch this type and
        // so lose the exit code for usage errors.
        err << "orvell-catalog: " << error.what() << '\n';
        if (!error.isUsageError()) return CatalogToolExit::failure;
        err << '\n' << catalogToolUsage();
        return CatalogToolExit::usage;
    } catch (const std::exception& error) {
        // Errors of the catalogue itself and of the standard library, such as a filesystem_error,
        // end here.
        err << "orvell-catalog: " << error.what() << '\n';
        return CatalogToolExit::failure;
    }
}

} // namespace orvell
