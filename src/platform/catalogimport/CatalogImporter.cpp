/*
 * Turns the given paths into one ordered list of distinct files, then has a set of workers draw
 * indices from a shared counter. The slow half, prepare, checks, decodes and fingerprints a file
 * without a lock and touches only state fixed at construction. The quick half, record, runs under
 * one mutex and is what writes to the store. Results are kept under the file's index, so the
 * summary follows the list whatever order the workers finish in. The summary may be built only
 * after all workers have ended.
 */
#include "platform/catalogimport/CatalogImporter.h"

#include "platform/matching/ReferenceFingerprinter.h"

#include "platform/audiofile/AudioFileError.h"
#include "platform/audiofile/AudioFilePicture.h"
#include "platform/audiofile/AudioFileTags.h"
#include "platform/catalogimport/AudioFingerprint.h"
#include "platform/foundation/UUID.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/StreamingMatcher.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

namespace platform {

namespace {

// Lower case with the leading dot, because the lookup in isAudioFileName compares the lowered
// result of extension().
const std::set<std::string> audioExtensions = {".aac", ".aif",  ".aiff", ".ape", ".flac", ".m4a",
                                               ".mka", ".mp3",  ".mp4",  ".oga", ".ogg",  ".opus",
                                               ".wav", ".wave", ".wma",  ".wv"};

bool isAudioFileName(const std::filesystem::path& file) {
    // A name such as "._song.mp3" has a listed extension, so the dot has to be tested on its own.
    if (file.filename().string().starts_with(".")) return false;
    auto extension = file.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char beyond ASCII can hold.
    std::ranges::transform(extension, extension.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    return audioExtensions.contains(extension);
}

struct Listing {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> missing;
};

// Absolute and without "..", so the same file is known again whatever folder the caller runs in.
std::filesystem::path normalised(const std::filesystem::path& path) {
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file gets this
    // far and is reported by listFiles. It also resolves links in the part that does exist, so two
    // routes to one file give one key.
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::absolute(path).lexically_normal() : canonical;
}

// Keeps the caller's order of paths and sorts within each folder. A file reached twice, say by
// name and again through its folder, stays at its first position only.
Listing listFiles(const std::vector<std::filesystem::path>& paths) {
    Listing listing;
    std::set<std::filesystem::path> seen;
    const auto take = [&](const std::filesystem::path& file) {
        if (seen.insert(file).second) listing.files.push_back(file);
    };
    for (const auto& given : paths) {
        std::error_code error;
        const auto path = normalised(given);
        if (!std::filesystem::is_directory(path, error)) {
            // A path named directly is taken whatever its extension; the filter by name applies to
            // folder walks alone. Whether it is audio is settled in prepare.
            if (std::filesystem::exists(path, error))
                take(path);
            else
                listing.missing.push_back(given);
            continue;
        }
        std::vector<std::filesystem::path> found;
        // A subfolder that may not be opened is passed over instead of ending the walk with an
        // error.
        const auto walk = std::filesystem::directory_options::skip_permission_denied;
        for (auto entry = std::filesystem::recursive_directory_iterator(path, walk, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
            if (entry->is_regular_file(error) && isAudioFileName(entry->path()))
                found.push_back(entry->path());
        // Directory iteration has no specified order. Sorting makes the indices, and with them the
        // order of the summary, repeatable.
        std::ranges::sort(found);
        std::ranges::for_each(found, take);
    }
    return listing;
}

// The size and time by which a later run knows the file as unchanged. Gives nothing if either
// cannot be read, which prepare reports as unreadable.
std::optional<CatalogSource> sourceOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return CatalogSource{
        file, size,
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

// A given option wins over the tag, and a missing tag becomes an empty string, which prepare takes
// as missing. An option that is set but empty also wins, so it hides a title the tag does have.
CatalogItem itemFromTags(const AudioFileTags& tags, const CatalogImportOptions& options) {
    CatalogItem item;
    item.title = options.title.value_or(tags.title.value_or(""));
    item.artist = options.artist.value_or(tags.artist.value_or(""));
    auto& details = item.details;
    const auto& given = options.details;
    // The given details are copied whole first; the lines below then fill only the gaps, so a tag
    // never overwrites an option.
    details = given;
    if (!details.albumTitle) details.albumTitle = tags.albumTitle;
    // A tag that is not a usable date leaves the field unset, and the file is still imported.
    if (!details.releaseDate && tags.date) details.releaseDate = releaseDateFromTag(*tags.date);
    if (!details.isrc) details.isrc = tags.isrc;
    if (details.genres.empty()) details.genres = tags.genres;
    if (!details.duration) details.duration = tags.duration;
    return item;
}

struct Prepared {
    CatalogItem item;
    AudioFingerprint audio;
    CatalogSource source;
    // Tells record whether to replace the entry already stored for this path or add a new one.
    bool replacing = false;
    // The cover in the file's tags, kept in the record step when the options name no artwork.
    std::optional<std::string> picture;
};

using Outcome = std::variant<Prepared, CatalogImportSummary::Skipped>;

// The state of one run. Many threads may be in prepare at once, while record has to be serialised
// by the caller.
class Import {
public:
    Import(const std::filesystem::path& catalog, const CatalogImportOptions& options)
        : store_(catalog), known_(store_.sources()), options_(options),
          artworkFolder_(CatalogArtwork::folder(normalised(catalog))) {}

    // Checks run from cheap to costly: file status, catalogue lookup, tags, and only then
    // decoding. A file's own problem comes back as Skipped; any other exception leaves this method
    // and ends the run.
    Outcome prepare(const std::filesystem::path& file) const {
        const auto skip = [&](CatalogImportSkip reason, std::string detail = {}) {
            return CatalogImportSummary::Skipped{file, reason, std::move(detail)};
        };
        // Taken before the content is read. If the file is altered during decoding, the older size
        // and time are stored, so the next run sees a difference and reads it again.
        const auto source = sourceOf(file);
        if (!source) return skip(CatalogImportSkip::unreadable);
        std::optional<std::string> identifier = options_.identifier;
        const auto known = known_.find(file);
        if (known != known_.end()) {
            const auto& [knownIdentifier, knownSource, landmarksOutdated] = known->second;
            // A path keeps the identifier it has; asking for another is refused, with the existing
            // one as the detail.
            if (identifier && *identifier != knownIdentifier)
                return skip(CatalogImportSkip::otherIdentifier, knownIdentifier);
            // Both conditions are needed: an entry with outdated landmarks is read again even
            // though its file is the same.
            if (knownSource == *source && !landmarksOutdated) return skip(CatalogImportSkip::unchanged);
            identifier = knownIdentifier;
        }

        // Tags are read before decoding, so a file without title or artist costs no decoding. One
        // that is not audio at all can therefore end as missingTags instead of undecodable.
        auto item = itemFromTags(readAudioFileTags(file), options_);
        if (item.title.empty() || item.artist.empty()) return skip(CatalogImportSkip::missingTags);
        AudioFingerprint audio;
        try {
            audio = fingerprintAudioFile(file);
        } catch (const AudioFileError& error) {
            return skip(error.code() == AudioFileErrorCode::unreadable ? CatalogImportSkip::unreadable
                                                                       : CatalogImportSkip::undecodable,
                        error.reason());
        }
        // The limit is the matcher's own default, so the two cannot drift apart.
        if (audio.fingerprint.size() < StreamingMatcher::Options{}.minimumItems)
            return skip(CatalogImportSkip::tooShort);
        if (ReferenceFingerprinter::isSilent(audio.fingerprint)) return skip(CatalogImportSkip::silent);
        // The decoded length is the last resort, after the options and the tags.
        if (!item.details.duration) item.details.duration = audio.seconds;
        // By now this holds the known identifier or else the given one; a new UUID is used only if
        // there is neither.
        item.identifier = identifier.value_or(UUID::random().toString());
        auto picture = item.details.artworkURL ? std::nullopt : readEmbeddedPicture(file);
        return Prepared{std::move(item), std::move(audio), *source, known != known_.end(),
                        std::move(picture)};
    }

    // Writes one file's outcome; called by one thread at a time.
    void record(Outcome outcome, std::size_t index) {
        if (auto* skipped = std::get_if<CatalogImportSummary::Skipped>(&outcome)) {
            // The counter hands out each index once, so emplace never meets a key that is taken.
            skipped_.emplace(index, std::move(*skipped));
            return;
        }
        auto& prepared = std::get<Prepared>(outcome);
        if (prepared.picture) {
            // A picture that is no image, or too large, or cannot be written leaves the song
            // without artwork rather than out of the catalogue.
            try {
                // Has to happen before the store is written, so that the stored item and the
                // reported one both carry the address.
                prepared.item.details.artworkURL = CatalogArtwork::store(artworkFolder_, *prepared.picture);
            } catch (const CatalogArtworkError&) {
            }
        }
        if (prepared.replacing) {
            // The item is moved into the results only after the store has used it. If the write
            // throws, it is not listed as updated.
            store_.replace(prepared.item, prepared.audio.fingerprint, prepared.source,
                           prepared.audio.landmarks);
            updated_.emplace(index, std::move(prepared.item));
        } else {
            store_.add(prepared.item, prepared.audio.fingerprint, prepared.source, prepared.audio.landmarks);
            added_.emplace(index, std::move(prepared.item));
        }
    }

    // Moves the results out, so it can be called once, and takes no lock, so no worker may still
    // be recording.
    CatalogImportSummary summary(std::vector<std::filesystem::path> missing) {
        CatalogImportSummary summary;
        // std::map iterates by ascending key, which here is the file's place in the list.
        for (auto& [index, item] : added_)
            summary.added.push_back(std::move(item));
        for (auto& [index, item] : updated_)
            summary.updated.push_back(std::move(item));
        for (auto& [index, skipped] : skipped_)
            summary.skipped.push_back(std::move(skipped));
        summary.missing = std::move(missing);
        return summary;
    }

private:
    // Must stay declared before known_: members are initialised in declaration order, and known_
    // is filled from this store.
    CatalogStore store_;
    // A snapshot from the start of the run. Entries written later are not in it, which does no
    // harm because each path is listed once.
    const std::map<std::filesystem::path, CatalogStore::KnownSource> known_;
    // A reference, so the caller's options must outlive this object.
    const CatalogImportOptions& options_;
    const std::filesystem::path artworkFolder_;
    std::map<std::size_t, CatalogItem> added_;
    std::map<std::size_t, CatalogItem> updated_;
    std::map<std::size_t, CatalogImportSummary::Skipped> skipped_;
};

} // namespace

// Works on the text up to a "T" or space: "2024-03-01T12:30:00" is cut at 10, leaving
// "2024-03-01". The length then decides whether it is a year, a month or a day.
std::optional<std::string> releaseDateFromTag(const std::string& date) {
    // The date part ends where a time begins.
    const auto end = std::min(date.find_first_of("T "), date.size());
    const auto text = date.substr(0, end);
    // Does no bounds check; the length tests below have to come before each call.
    const auto digitsAt = [&](std::size_t first, std::size_t count) {
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first),
                           text.begin() + static_cast<std::ptrdiff_t>(first + count),
                           [](unsigned char c) { return std::isdigit(c); });
    };
    // std::stoul throws when there is no digit to read, so digitsAt must have approved the same
    // range first.
    const auto number = [&](std::size_t first, std::size_t count) {
        return static_cast<unsigned>(std::stoul(text.substr(first, count)));
    };
    if (text.size() != 4 && text.size() != 7 && text.size() != 10) return std::nullopt;
    if (!digitsAt(0, 4)) return std::nullopt;
    if (text.size() == 4) return text;
    if (text[4] != '-' || !digitsAt(5, 2)) return std::nullopt;
    const std::chrono::year year(static_cast<int>(number(0, 4)));
    const std::chrono::month month(number(5, 2));
    if (!month.ok()) return std::nullopt;
    if (text.size() == 7) return text;
    if (text[7] != '-' || !digitsAt(8, 2)) return std::nullopt;
    // The whole date is checked, so leap years count: "2023-02-29" has a valid month and day
    // number but gives none.
    if (!std::chrono::year_month_day(year, month, std::chrono::day(number(8, 2))).ok()) return std::nullopt;
    return text;
}

CatalogImportSummary importIntoCatalog(const std::filesystem::path& catalog,
                                       const std::vector<std::filesystem::path>& paths,
                                       const CatalogImportOptions& options,
                                       const std::function<void(const CatalogImportProgress&)>& progress,
                                       std::stop_token stop) {
    auto listing = listFiles(paths);
    Import import(catalog, options);
    const auto started = std::chrono::steady_clock::now();
    const auto total = listing.files.size();
    // Hands out the work. It may run past the total, since each worker adds one before finding
    // that nothing is left.
    std::atomic<std::size_t> next = 0;
    // This count and the failure below are touched by workers only while they hold the mutex.
    std::size_t done = 0;
    std::mutex recording;
    std::exception_ptr failure;

    // Any failure but a file's own (the catalogue cannot be written, memory ran out) ends the run:
    // the workers stop taking files and the first failure is thrown once they have ended.
    const auto fail = [&] {
        // Must be called from a catch block, where current_exception has a value, and with the
        // mutex held. Setting the counter to the total makes the next draw of every worker its
        // last.
        if (!failure) failure = std::current_exception();
        next = total;
    };
    const auto work = [&] {
        while (!stop.stop_requested()) {
            const auto index = next++;
            if (index >= total) return;
            // Declared outside the try so that the result outlives it and can be recorded under
            // the lock.
            std::optional<Outcome> outcome;
            try {
                outcome = import.prepare(listing.files[index]);
            } catch (...) {
                std::lock_guard lock(recording);
                fail();
                return;
            }
            // Taken only after the slow part, so workers wait for each other just for the writes
            // and the progress call.
            std::lock_guard lock(recording);
            // Another worker may have failed while this file was being prepared; its result is
            // then dropped.
            if (failure) return;
            try {
                import.record(std::move(*outcome), index);
                ++done;
                // Runs with the mutex held, so a slow callback holds up the recording of other
                // files. If it throws, the run ends with that exception although the file is
                // already recorded.
                if (progress) progress({done, total, std::chrono::steady_clock::now() - started});
            } catch (...) {
                fail();
                return;
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown.
    const auto cores = std::max(1U, std::thread::hardware_concurrency());
    // No more workers than files: with jobs 0, eight cores and three files, this gives 3. An empty
    // list still gives 1, and that worker returns at its first draw.
    const auto jobs =
        std::min<std::size_t>(options.jobs == 0 ? cores : options.jobs, std::max<std::size_t>(total, 1));
    {
        // The calling thread is one of the workers, so the loop starts at 1. Leaving this block
        // joins the others, which makes reading the failure and the results without a lock correct
        // below.
        std::vector<std::jthread> workers;
        for (std::size_t worker = 1; worker < jobs; ++worker)
            workers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
    return import.summary(std::move(listing.missing));
}

} // namespace platform
