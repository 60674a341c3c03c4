/*
 * Finds the folder of a SongRec history and turns its files into library snapshots and change
 * notices. A folder from the settings wins over the known candidates, and the search is repeated
 * at each read, so a reader built before the history exists can still switch to it. A snapshot
 * checks for the history, copies both files into a temporary folder, loads them into memory and
 * parses them after the copies are gone. While no history exists, two background tasks feed one
 * channel: one relays the fallback reader's changes, the other looks for a history on the injected
 * clock and then relays that history's changes.
 */
#include "core/recognition/shazamlibrary/SongRecLibrary.h"

#include "core/recognition/shazamlibrary/ShazamLibrarySQLiteReader.h"
#include "core/recognition/shazamlibrary/SnapshotFolder.h"
#include "core/recognition/shazamlibrary/SongRecHistory.h"
#include "platform/concurrency/AsyncChannel.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Task.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/diagnosing/Log.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "SongRecLibrary";

using ReadError = ShazamLibrarySQLiteReader::ReadError;

// An unset variable and a relative value give the same empty result, so callers need only one
// check.
std::optional<std::filesystem::path> environmentFolder(const char* name) {
    const char* value = std::getenv(name);
    // Relative values are invalid by the XDG base directory rules and are ignored.
    if (value == nullptr || !std::filesystem::path(value).is_absolute()) return std::nullopt;
    return std::filesystem::path(value);
}

bool holdsHistory(const std::filesystem::path& folder) {
    // With the error code overload, a folder that can't be examined counts as one without a
    // history and the search goes on instead of throwing. A directory of that name doesn't count
    // either.
    std::error_code ignored;
    return std::filesystem::is_regular_file(folder / SongRecLibrary::historyFileName, ignored);
}

// Copies `file` into `folder` and reads the copy; empty when there is no such file.
std::string privateCopy(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return {};
    const auto copy = folder / file.filename();
    // This overload throws filesystem_error when the copy fails or the target exists, so `folder`
    // must not yet hold a file of that name.
    std::filesystem::copy_file(file, copy);
    std::ifstream stream(copy, std::ios::binary);
    if (!stream) {
        throw ReadError(ReadError::ReadFailed{fmt::format("cannot open the copy of {}", file.string())});
    }
    // The whole content is held in memory, so the copy can be deleted as soon as this returns.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

} // namespace

// XDG_DATA_HOME replaces the first candidate only; the other two depend on HOME alone. With
// HOME=/home/a and XDG_DATA_HOME=/data the list begins with /data/songrec, then
// /home/a/.local/share/SongRec.
std::vector<std::filesystem::path> SongRecLibrary::candidateFolders() {
    const auto home = environmentFolder("HOME");
    const auto dataHome = environmentFolder("XDG_DATA_HOME");
    std::vector<std::filesystem::path> folders;
    if (dataHome) {
        folders.push_back(*dataHome / "songrec");
    } else if (home) {
        folders.push_back(*home / ".local" / "share" / "songrec");
    }
    if (home) {
        folders.push_back(*home / ".local" / "share" / "SongRec");
        folders.push_back(*home / ".var" / "app" / "com.github.marinm.songrec" / "data" / "songrec");
    }
    return folders;
}

std::optional<std::filesystem::path> SongRecLibrary::historyFolder(const platform::UserDefaults& settings) {
    // A folder from the settings is returned without looking for a history in it, so a wrong one
    // surfaces later as FileNotFound instead of falling back to the candidates. An empty setting
    // counts as unset.
    if (auto folder = settings.stringValue(folderSettingKey); folder && !folder->empty()) {
        return std::filesystem::path(*folder);
    }
    for (auto& folder : candidateFolders()) {
        if (holdsHistory(folder)) return std::move(folder);
    }
    return std::nullopt;
}

ShazamLibrarySnapshot SongRecLibrary::snapshot(const std::filesystem::path& folder,
                                               std::optional<std::int64_t> since,
                                               const std::filesystem::path& temporaryFolder) {
    const auto historyFile = folder / historyFileName;
    // Checked before the temporary folder is made, so a missing history leaves nothing to clean
    // up.
    if (!holdsHistory(folder)) throw ReadError(ReadError::FileNotFound{historyFile});
    std::string history;
    std::string favourites;
    {
        // The inner scope ends the copies' life before parsing starts, and unwinding ends it too
        // when a copy fails.
        const SnapshotFolder copies(temporaryFolder);
        history = privateCopy(historyFile, copies.path());
        favourites = privateCopy(folder / favouritesFileName, copies.path());
    }
    const SongRecDateParser dates;
    const auto parsed = SongRecHistory::parse(history, favourites, dates);
    // Unreadable rows don't fail the snapshot. They are counted over the whole file, before
    // `since` narrows the result.
    if (parsed.unreadableRows() > 0) {
        plintha::logWarning(category, fmt::format("Skipped {} SongRec history row(s) whose recognition date "
                                                  "could not be read",
                                                  parsed.unreadableRows()));
    }
    return parsed.snapshot(since);
}

ShazamLibraryReader SongRecLibrary::reader(std::filesystem::path folder) {
    // Both lambdas hold their own copy of `folder`, so the reader doesn't depend on the caller's
    // path staying alive.
    return {
        .snapshot =
            [folder](std::optional<std::int64_t> since) {
                return snapshot(folder, since, std::filesystem::temp_directory_path());
            },
        .changes =
            [folder] {
                return makeChangeStream({folder / historyFileName, folder / favouritesFileName},
                                        ShazamLibraryReader::changeDebounce);
            },
    };
}

namespace {

// The changes of `otherwise` until a history appears, then one change, then the history's.
ShazamLibraryChanges changesUntilHistoryAppears(std::shared_ptr<platform::UserDefaults> settings,
                                                const ShazamLibraryReader& otherwise) {
    // The channel carries no data, only the fact that something changed; the consumer takes a new
    // snapshot to learn what.
    auto buffer = std::make_shared<platform::AsyncChannel<std::monostate>>();
    // The buffer closes when both tasks have ended.
    auto running = std::make_shared<std::atomic<int>>(2);
    // Each task calls this once as it finishes: the count goes from 2 to 1 without effect, then to
    // 0, which closes the channel. A fallback whose changes end at once therefore doesn't end the
    // merged stream.
    const auto ended = [buffer, running] {
        if (--*running == 0) buffer->close();
    };
    // The fallback's change stream is opened in the capture, before this function returns, not
    // when the task gets to run.
    auto forwardOtherwise = std::make_shared<platform::Task>(
        [buffer, ended,
         changes = std::make_shared<ShazamLibraryChanges>(otherwise.changes())](std::stop_token stop) {
            try {
                while (changes->next(stop))
                    buffer->send({});
            } catch (const platform::CancellationError&) {
            }
            ended();
        });
    // The clock is looked up here, in the caller's dependency scope, and handed to the task. The
    // settings are read again on each look, so a folder set meanwhile is found as well.
    auto waitForHistory = std::make_shared<platform::Task>(
        [buffer, ended, settings, clock = platform::dependency<platform::ClockKey>()](std::stop_token stop) {
            try {
                // The first look happens without a wait; the interval passes only between looks.
                auto folder = SongRecLibrary::historyFolder(*settings);
                while (!folder) {
                    clock->sleepFor(SongRecLibrary::historyLookInterval, stop);
                    folder = SongRecLibrary::historyFolder(*settings);
                }
                plintha::log(category, "A SongRec history appeared: following it from now on");
                // Watched before the news goes out, so that no write after it is missed.
                auto changes = SongRecLibrary::reader(*folder).changes();
                buffer->send({});
                while (changes.next(stop))
                    buffer->send({});
            } catch (const platform::CancellationError&) {
            }
            ended();
        });
    // The second function owns both tasks, so they live as long as the stream does. Cancelling
    // makes each leave its wait through CancellationError, which it catches so that `ended` still
    // runs.
    return ShazamLibraryChanges([buffer](std::stop_token stop) { return buffer->next(std::move(stop)); },
                                [forwardOtherwise, waitForHistory] {
                                    forwardOtherwise->cancel();
                                    waitForHistory->cancel();
                                });
}

} // namespace

ShazamLibraryReader SongRecLibrary::readerPreferringHistory(std::shared_ptr<platform::UserDefaults> settings,
                                                            ShazamLibraryReader otherwise) {
    return {
        .snapshot =
            [settings, otherwise](std::optional<std::int64_t> since) {
                // The search runs on each snapshot, and the fallback isn't asked once a folder is
                // found.
                if (const auto folder = historyFolder(*settings)) return reader(*folder).snapshot(since);
                try {
                    return otherwise.snapshot(since);
                } catch (const ShazamLibrarySQLiteReader::ReadError& error) {
                    // With neither, the user is told where SongRec keeps its history, which is
                    // where a Linux desktop's Shazam library is.
                    if (!std::holds_alternative<ShazamLibrarySQLiteReader::ReadError::FileNotFound>(
                            error.errorCase()))
                        throw;
                    // Only a missing file is reworded. Other read errors are rethrown unchanged
                    // above, since they concern a store that does exist.
                    throw ShazamLibrarySQLiteReader::ReadError(
                        ShazamLibrarySQLiteReader::ReadError::FileNotFound{candidateFolders().front() /
                                                                           std::string(historyFileName)});
                }
            },
        .changes =
            [settings, otherwise] {
                // The choice is made once per stream: one begun with a history stays with that
                // folder, even if the search would later give another.
                if (const auto folder = historyFolder(*settings)) return reader(*folder).changes();
                return changesUntilHistoryAppears(settings, otherwise);
            },
    };
}

} // namespace orvell
