/*
 * Runs the catalogue section as a reducer: the state changes at once, while counting and adding a
 * folder run as effects that report back by sending further actions. Appearing leads to a count.
 * Choosing a folder leads to progress actions, then to success or failure, and both of these end
 * the run and count again. Exceptions from the client become actions inside the effects.
 */
#include "core/features/settings/RecognitionCatalogFeature.h"

#include "platform/l10n/Localized.h"

#include <exception>
#include <type_traits>

namespace orvell {

using Feature = RecognitionCatalogFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

Effect count(const RecognitionCatalogClient& catalog) {
    return Effect::run([catalog](Send send, std::stop_token) {
        try {
            send(Feature::Counted{catalog.itemCount()});
        } catch (const std::exception&) {
            // A catalogue that cannot be read is reported as no count, which replaces an earlier
            // number and makes countText return an empty string.
            send(Feature::Counted{std::nullopt});
        }
    });
}

std::string summaryText(const RecognitionCatalogClient::AddedFolder& result) {
    return platform::localized(
        "settings.catalog.summary", "{} added, {} updated, {} skipped.",
        "What adding a music folder to the recognition catalogue did; the arguments are "
        "counts of files",
        result.added, result.updated, result.skipped);
}

} // namespace

Effect Feature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, OnAppear>) {
                return count(catalog);
            } else if constexpr (std::is_same_v<Step, Counted>) {
                state.itemCount = step.itemCount;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, AddFolderChosen>) {
                // A second folder chosen during a run is dropped, since both runs would write the
                // same done, total and isAdding fields.
                if (state.isAdding) return Effect::none();
                state.isAdding = true;
                state.done = 0;
                state.total = 0;
                state.summary.reset();
                state.error.reset();
                return Effect::run(
                    [catalog = catalog, folder = step.folder](Send send, std::stop_token stop) {
                        try {
                            const auto result = catalog.addFolder(
                                folder,
                                [&send](std::size_t done, std::size_t total) {
                                    // The callback borrows send by reference, so it must not be
                                    // called after this effect's function has returned.
                                    send(Progressed{done, total});
                                },
                                stop);
                            send(Added{result});
                        } catch (const std::exception& error) {
                            send(AddFailed{error.what()});
                        }
                    });
            } else if constexpr (std::is_same_v<Step, Progressed>) {
                state.done = step.done;
                state.total = step.total;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, Added>) {
                state.isAdding = false;
                state.summary = summaryText(step.result);
                // The number is read again instead of adding result.added to the old count, which
                // may be none.
                return count(catalog);
            } else {
                // A new Action alternative without its own branch stops the build here instead of
                // being treated as a failure.
                static_assert(std::is_same_v<Step, AddFailed>);
                state.isAdding = false;
                state.error = step.message;
                return count(catalog);
            }
        },
        action);
}

std::string Feature::countText(const State& state) {
    if (!state.itemCount) return "";
    // Not counted differs from zero: none gives no text, 0 gives the hint to add folders, and 1
    // goes on to the plural forms below.
    if (*state.itemCount == 0) {
        return platform::localized("settings.catalog.empty",
                                   "The catalogue is empty: add your music folders so that listening can "
                                   "recognise your songs.",
                                   "The recognition catalogue has no recordings yet");
    }
    return platform::localizedPlural(
        "settings.catalog.count", static_cast<double>(*state.itemCount),
        {.one = "{} recording can be recognised.", .other = "{} recordings can be recognised."},
        "How many recordings the recognition catalogue holds", *state.itemCount);
}

} // namespace orvell
