/*
 * Turns the history window's actions into state changes and into effects that read the track
 * database and send their results back as actions. A change of search, filter or sort goes through
 * restartQuery, which raises queryGeneration, so pages read for an earlier query are dropped on
 * arrival. The observers started by Task report database changes, and these make the loaded pages
 * be read again under the same generation. The selection is held twice: selectedListenID follows
 * the list at once, while inspectorListenID names the listen whose details are shown and may lag
 * behind during quick keyboard moves. Effects work on copies, never on the state itself.
 */
#include "core/features/history/HistoryFeature.h"

#include "core/channels/registry/ChannelTrackActionProvider.h"
#include "core/features/history/Overloaded.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/store/EffectID.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace orvell {

namespace {

using Feature = HistoryFeature;
using Effect = platform::Effect<Feature::Action>;
using platform::UUID;

// pageLoad is combined with the page number, so loads of different pages have separate IDs. The
// other values are used alone, one ID for each kind of work.
enum class CancelID {
    pageLoad,
    searchDebounce,
    totalsObserver,
    channelObserver,
    loadSelection,
    loadSelectionRow,
    regionDebounce,
    filteredCountObserver,
    regionObserver,
    selectionLookup,
    inspectorSelectionDebounce,
};

constexpr auto searchDebounceDelay = std::chrono::milliseconds(500);
constexpr auto regionDebounceDelay = std::chrono::milliseconds(200);
constexpr auto inspectorDebounceDelay = std::chrono::milliseconds(200);

// Runs `body` in an effect and swallows what it throws: cancellation ends the effect, and the
// reads whose failure changes nothing (lookups, refreshes, observers) send nothing.
template <typename Body>
Effect quietly(Body body) {
    return Effect::run([body = std::move(body)](platform::Send<Feature::Action> send, std::stop_token stop) {
        try {
            body(send, stop);
        } catch (const std::exception&) {
        }
    });
}

// Both the "any" toggle and ChannelInstancesChanged use this set, so the test for a complete
// selection compares like with like.
std::set<ChannelInstanceID> enabledScrobbleInstances(const std::vector<ChannelInstance>& instances) {
    std::set<ChannelInstanceID> ids;
    for (const auto& instance : instances) {
        if (instance.isEnabled && isScrobblingChannelType(instance.channelType))
            ids.insert(instance.instanceID);
    }
    return ids;
}

} // namespace

bool isScrobblingChannelType(ChannelType type) {
    switch (type) {
    case ChannelType::lastfm:
    case ChannelType::listenbrainz:
    case ChannelType::lbCompatible:
    case ChannelType::rocksky:
    case ChannelType::customRocksky:
    case ChannelType::maloja:
        return true;
    // A channel type added later lands here and counts as not scrobbling until it is listed above.
    default:
        return false;
    }
}

// Blanks alone in the search field do not count as a filter. The sort is left out, since it
// changes the order and not which listens are shown.
bool Feature::State::hasActiveFilters() const {
    return !plintha::trimmed(searchText).empty() || timeWindow != HistoryTimeWindow::allTime ||
           !notScrobbledTo.empty() || sourceFilter != HistorySourceFilter::all;
}

// A copy of the current filters. An effect that holds it keeps its query when the state changes,
// so each filter change needs new effects.
HistoryQuery Feature::State::query() const {
    return {.searchText = searchText,
            .timeWindow = timeWindow,
            .notScrobbledTo = notScrobbledTo,
            .sourceFilter = sourceFilter,
            .sort = sort};
}

// std::visit needs the same return type from every handler, so those that return {} spell out ->
// Effect. An action type without a handler does not compile.
Effect Feature::reduce(State& state, const Action& action) {
    return std::visit(
        Overloaded{
            [&](const Task&) {
                // Each observer loops until next() yields nothing. The first page is asked for by
                // action and not by a direct call, so the pending check in PageRequested applies
                // to it as well.
                return Effect::merge(quietly([client = trackDatabaseClient](auto send, std::stop_token stop) {
                                         auto totals = client.observeHistoryTotals();
                                         while (const auto value = totals.next(stop))
                                             send(TotalsRefreshed{value->listens, value->tracks});
                                     }).cancellable(CancelID::totalsObserver, true),
                                     quietly([registry = registry](auto send, std::stop_token stop) {
                                         auto instances = registry.observeInstances();
                                         while (auto list = instances.next(stop))
                                             send(ChannelInstancesChanged{std::move(*list)});
                                     }).cancellable(CancelID::channelObserver, true),
                                     filteredCountObserver(state.query()),
                                     quietly([client = trackDatabaseClient](auto send, std::stop_token stop) {
                                         auto region = client.observeHistoryRegion();
                                         while (region.next(stop))
                                             send(RegionSignal{});
                                     }).cancellable(CancelID::regionObserver, true),
                                     Effect::send(PageRequested{0}));
            },
            [&](const TaskCancelled&) {
                // Stops the four observers only. Page loads, debounces and selection reads are not
                // cancelled here, and the state, including cached pages, is kept.
                return Effect::merge(Effect::cancel(CancelID::totalsObserver),
                                     Effect::cancel(CancelID::channelObserver),
                                     Effect::cancel(CancelID::filteredCountObserver),
                                     Effect::cancel(CancelID::regionObserver));
            },
            [&](const PageRequested& requested) -> Effect {
                // Only a load still running blocks the request; a page that is already cached is
                // read again.
                if (state.pendingPageRequests.contains(requested.page)) return {};
                return pageLoad(state, requested.page);
            },
            [&](const PageLoaded& loaded) -> Effect {
                // A load started at generation 4 that arrives after a filter change made it 5 is
                // ignored altogether. Its pending mark must not be erased either, because the same
                // page may already be loading again for generation 5.
                if (loaded.generation != state.queryGeneration) return {};
                state.pageCache.pages[loaded.index] = loaded.rows;
                state.pendingPageRequests.erase(loaded.index);
                return {};
            },
            [&](const PageLoadFailed& failed) -> Effect {
                // Taking the mark away lets a later PageRequested try the page again; if it
                // stayed, every further request for it would be dropped.
                if (failed.generation == state.queryGeneration) state.pendingPageRequests.erase(failed.index);
                return {};
            },
            [&](const TotalCountRefreshed& refreshed) -> Effect {
                state.totalCount = refreshed.count;
                return {};
            },
            [&](const TotalsRefreshed& totals) -> Effect {
                state.unfilteredListensCount = totals.listens;
                state.unfilteredTracksCount = totals.tracks;
                return {};
            },
            [&](const CacheInvalidated&) -> Effect {
                // The raised generation makes loads already under way arrive as stale. No new read
                // starts here, so the pages stay empty until someone asks for them.
                ++state.queryGeneration;
                state.pageCache.pages.clear();
                state.pendingPageRequests.clear();
                return {};
            },
            [&](const RegionSignal&) {
                // Signals that follow each other within 200 ms lead to one refetch after the last
                // of them, so a long run of writes does not reread the pages for each one.
                return Effect::debounce(CancelID::regionDebounce, clock, regionDebounceDelay,
                                        LoadedPagesRefetched{});
            },
            [&](const LoadedPagesRefetched&) {
                std::vector<Effect> effects;
                // Pages still loading are read again too: their load may have started before the
                // change and would bring the rows from before it.
                std::set<std::int64_t> pages = state.pendingPageRequests;
                for (const auto& [index, rows] : state.pageCache.pages)
                    pages.insert(index);
                // Nothing is cached or loading when, for example, the first load failed. Reading
                // page 0 then gives the list a way to fill.
                if (pages.empty()) pages.insert(0);
                // Calls pageLoad directly, since PageRequested would skip the pages still loading.
                // With pages 0 and 1 cached and 2 pending, all three are read. The generation
                // stays the same, so the old rows remain in view until the new ones replace them.
                for (const auto page : pages)
                    effects.push_back(pageLoad(state, page));
                effects.push_back(inspectedRowRefresh(state.inspectorListenID));
                return Effect::merge(std::move(effects));
            },
            [&](const OptimisticRowInvalidation& invalidated) {
                // The inspected listen may lie on a page that is not loaded, so its row is
                // refreshed apart from the page. When neither applies, the result is an empty
                // effect.
                auto refresh = invalidated.rowID == state.inspectorListenID
                                   ? inspectedRowRefresh(invalidated.rowID)
                                   : Effect{};
                const auto page = state.pageCache.pageIndex(invalidated.rowID);
                if (!page) return refresh;
                return Effect::merge(pageLoad(state, *page), std::move(refresh));
            },
            [&](const SearchInputChanged& input) {
                return Effect::debounce(CancelID::searchDebounce, clock, searchDebounceDelay,
                                        SearchTextChanged{input.text});
            },
            [&](const SearchTextChanged& changed) {
                state.searchText = changed.text;
                return restartQuery(state);
            },
            [&](const TimeWindowChanged& changed) {
                state.timeWindow = changed.window;
                return restartQuery(state);
            },
            [&](const SourceFilterChanged& changed) {
                state.sourceFilter = changed.filter;
                return restartQuery(state);
            },
            [&](const SortChanged& changed) {
                state.sort = changed.sort;
                return restartQuery(state);
            },
            [&](const NotScrobbledToToggled& toggled) {
                // erase returns 0 when the instance was not in the set, and only then is it
                // inserted.
                if (!state.notScrobbledTo.erase(toggled.instanceID))
                    state.notScrobbledTo.insert(toggled.instanceID);
                return restartQuery(state);
            },
            [&](const AnyToggleChanged& changed) {
                // Turning it on replaces any choice made by hand with all enabled scrobbling
                // instances, read from the registry at this moment; turning it off empties the
                // set.
                state.notScrobbledTo = changed.isOn ? enabledScrobbleInstances(registry.allChannelInstances())
                                                    : std::set<ChannelInstanceID>{};
                return restartQuery(state);
            },
            [&](const RowSelected& selected) { return select(state, selected); },
            [&](const ListenRevealRequested& revealed) { return reveal(state, revealed.listenID); },
            [&](const InspectorSelectionDebounceFinished&) -> Effect {
                state.isInspectorSelectionDebouncing = false;
                // After a single key press the inspector already shows the selected listen. After
                // quick moves from A over B to C, B was loaded at once and C is loaded here.
                if (state.inspectorListenID == state.selectedListenID) return {};
                return inspectorLoad(state);
            },
            [&](const SelectionContextLoaded& loaded) -> Effect {
                // A context that arrives for a listen no longer inspected is dropped. An empty one
                // is stored, and ToggleLikeForSelection and ChannelActionRequested then do
                // nothing.
                if (state.inspectorListenID == loaded.listenID) state.selectedTrackContext = loaded.context;
                return {};
            },
            [&](const SelectedListenRowFetched& fetched) -> Effect {
                if (state.inspectorListenID != fetched.listenID) return {};
                state.selectedListenRow = fetched.row;
                // Without a row there is nothing to inspect. The list selection is cleared only if
                // it still names this listen, since the keyboard may have moved it on in the
                // meantime.
                if (!fetched.row) {
                    state.inspectorListenID.reset();
                    state.selectedTrackContext.reset();
                    if (state.selectedListenID == fetched.listenID) state.selectedListenID.reset();
                }
                return {};
            },
            [&](const SelectionScrollRequested& requested) -> Effect {
                state.scrollIntent = HistoryScrollIntent{requested.index};
                // remapTo is set when the lookup found the listen under another id. The selection
                // and the inspector then move to that id and its details are loaded; otherwise the
                // request only scrolls.
                if (!requested.remapTo || requested.remapTo == state.selectedListenID) return {};
                state.selectedListenID = requested.remapTo;
                state.inspectorListenID = requested.remapTo;
                state.selectedTrackContext.reset();
                state.selectedListenRow = state.pageCache.row(*requested.remapTo);
                return contextAndRowLoad(*requested.remapTo);
            },
            [&](const SelectionScrollConsumed& consumed) -> Effect {
                // An intent that differs from the current one belongs to an older scroll, so the
                // newer request is kept. A message without an intent clears whichever is there.
                if (!consumed.intent || state.scrollIntent == consumed.intent) state.scrollIntent.reset();
                return {};
            },
            [&](const PublishRequested& requested) -> Effect {
                const PerRowKey key{requested.rowID, requested.instanceID};
                // One publish at a time for each pair of row and instance; a repeated request is
                // dropped until the first has reported back. Other pairs run independently.
                if (state.inFlightPublishes.contains(key)) return {};
                state.publishErrors.erase(key);
                state.inFlightPublishes.insert(key);
                return Effect::run([client = publishNowClient, requested](auto send, std::stop_token) {
                    try {
                        client.publish(requested.rowID, requested.instanceID);
                    } catch (const std::exception& error) {
                        send(PublishFailed{requested.rowID, requested.instanceID, error.what()});
                        return;
                    }
                    send(PublishSucceeded{requested.rowID, requested.instanceID});
                    // Sent after the success, so the pair is no longer in flight when the page and
                    // the inspected row are read again.
                    send(OptimisticRowInvalidation{requested.rowID});
                });
            },
            [&](const ChannelActionRequested& requested) -> Effect {
                if (!state.selectedTrackContext) return {};
                // The actions are built anew from the inspected track, so an instance or action
                // that is no longer offered is not found and the request is ignored. groups ends
                // with this handler, which is why the effect takes copies of perform and the name.
                const auto groups = ChannelTrackActionProvider::channelActions(*state.selectedTrackContext);
                const auto group = std::ranges::find(groups, requested.instanceID,
                                                     &ChannelTrackActionProvider::ChannelActions::instanceID);
                if (group == groups.end()) return {};
                const auto action =
                    std::ranges::find(group->actions, requested.actionID, &ChannelTrackAction::id);
                if (action == group->actions.end()) return {};
                return Effect::run([perform = action->perform, track = *state.selectedTrackContext,
                                    name = group->channelName](auto, std::stop_token stop) {
                    try {
                        perform(track, stop);
                    } catch (const std::exception& error) {
                        plintha::logError("HistoryWindow", error,
                                          "[" + name + "] The History inspector's action failed");
                    }
                });
            },
            [&](const PublishSucceeded& succeeded) -> Effect {
                const PerRowKey key{succeeded.rowID, succeeded.instanceID};
                state.publishErrors.erase(key);
                state.inFlightPublishes.erase(key);
                return {};
            },
            [&](const PublishFailed& failed) -> Effect {
                const PerRowKey key{failed.rowID, failed.instanceID};
                // The message stays until the next attempt or a success for the same pair.
                state.publishErrors[key] = failed.message;
                state.inFlightPublishes.erase(key);
                return {};
            },
            [&](const DeleteListenRequested& requested) -> Effect {
                state.pendingDeleteID = requested.rowID;
                return {};
            },
            [&](const DeleteListenAlertDismissed&) -> Effect {
                state.pendingDeleteID.reset();
                return {};
            },
            [&](const DeleteListenConfirmed& confirmed) {
                // Works from the row in the action and not from pendingDeleteID, so it makes no
                // difference whether the alert's dismissal is handled before or after it.
                state.pendingDeleteID.reset();
                if (state.selectedListenID == confirmed.rowID) state.selectedListenID.reset();
                // Checked apart from the selection, because the two ids can differ while keyboard
                // moves are being debounced.
                if (state.inspectorListenID == confirmed.rowID) {
                    state.inspectorListenID.reset();
                    state.selectedTrackContext.reset();
                    state.selectedListenRow.reset();
                }
                return Effect::run([client = trackActionClient, listenID = confirmed.rowID](
                                       auto, std::stop_token) { client.forgetListen(listenID); });
            },
            [&](const ToggleLikeForSelection&) -> Effect {
                if (!state.selectedListenRow || !state.selectedTrackContext) return {};
                // Whether to like or unlike is decided from the row as it was shown at the
                // request. The invalidation afterwards reads the row again, so the new state comes
                // from the database and is not guessed here.
                return Effect::run([client = trackActionClient, liked = state.selectedListenRow->isLiked,
                                    context = *state.selectedTrackContext,
                                    listenID = state.selectedListenRow->id](auto send, std::stop_token) {
                    if (liked) {
                        client.unlikeTrack(context);
                    } else {
                        client.likeTrack(context);
                    }
                    send(OptimisticRowInvalidation{listenID});
                });
            },
            [&](const ChannelInstancesChanged& changed) -> Effect {
                state.instances = changed.instances;
                const auto current = enabledScrobbleInstances(changed.instances);
                const auto& previous = state.lastKnownScrobbleInstances;
                const auto remembered = state.notScrobbledTo;
                // With lastfm and maloja known and both chosen, a newly enabled rocksky is chosen
                // too; with only lastfm chosen it is left out. For the first list previous is
                // empty, so nothing is added.
                const bool wasComplete = !previous.empty() && state.notScrobbledTo == previous;
                for (const auto& id : current) {
                    if (wasComplete && !previous.contains(id)) state.notScrobbledTo.insert(id);
                }
                for (const auto& id : previous) {
                    if (!current.contains(id)) state.notScrobbledTo.erase(id);
                }
                // Must follow both loops: previous is a reference to this very set, and assigning
                // earlier would hide which instances came and went.
                state.lastKnownScrobbleInstances = current;
                // A list that leaves the filter as it was must not restart the query, which would
                // empty the pages.
                if (state.notScrobbledTo == remembered) return {};
                return restartQuery(state);
            },
            [&](const ShazamImportRequested&) -> Effect {
                state.importSheet = ShazamImportFeature::State::fromSettings(*importFeature.settings);
                return {};
            },
            [&](const ImportSheet& sheet) { return importSheet(state, sheet.action); },
        },
        action);
}

Effect Feature::importSheet(State& state, const ShazamImportFeature::Action& action) {
    // Actions of an import effect can still arrive after the sheet was closed; without a child
    // state they are dropped. Dismissed is handled here and does not reach the import reducer.
    // Actions from the child's effects are wrapped so that they come back through this method.
    if (!state.importSheet) return {};
    if (std::holds_alternative<ShazamImportFeature::Dismissed>(action)) {
        state.importSheet.reset();
        return {};
    }
    return importFeature.reduce(*state.importSheet, action).map([](ShazamImportFeature::Action child) {
        return Action{ImportSheet{std::move(child)}};
    });
}

Effect Feature::filteredCountObserver(const HistoryQuery& query) const {
    return quietly([client = trackDatabaseClient, query](auto send, std::stop_token stop) {
               auto count = client.observeHistoryFilteredCount(query);
               while (const auto value = count.next(stop))
                   send(TotalCountRefreshed{*value});
           })
        .cancellable(CancelID::filteredCountObserver, true);
}

// Marks the page as pending and copies query and generation together, so the rows that come back
// can be matched to the query they were read for.
Effect Feature::pageLoad(State& state, std::int64_t page) const {
    state.pendingPageRequests.insert(page);
    return Effect::run([client = trackDatabaseClient, query = state.query(), page,
                        pageSize = state.pageCache.pageSize,
                        generation = state.queryGeneration](auto send, std::stop_token stop) {
               try {
                   auto rows = client.historyPage(query, page, pageSize);
                   // A cancelled read sends nothing, neither rows nor a failure. The cancellation
                   // handler has to stand before the general one, or a cancelled read would be
                   // reported as PageLoadFailed.
                   if (!stop.stop_requested()) send(PageLoaded{page, std::move(rows), generation});
               } catch (const platform::CancellationError&) {
               } catch (const std::exception&) {
                   send(PageLoadFailed{page, generation});
               }
           })
        .cancellable(platform::EffectID(CancelID::pageLoad, page), true);
}

// The caller must have changed the filters first, since query() is taken from the state here.
// Clearing the pending marks matters too: otherwise the request for page 0 could be dropped
// because of a load for the old query.
Effect Feature::restartQuery(State& state) const {
    ++state.queryGeneration;
    state.pageCache.pages.clear();
    state.pendingPageRequests.clear();
    const auto query = state.query();
    auto lookup = Effect::cancel(CancelID::selectionLookup);
    // With a selection, the lookup finds the listen's place in the new result and scrolls there.
    // Without one, the list goes to the top, and a lookup left over from the old query is
    // cancelled so it cannot scroll afterwards.
    if (state.selectedListenID) {
        lookup = selectionLookup(query, *state.selectedListenID);
    } else {
        state.scrollIntent = HistoryScrollIntent::top();
    }
    return Effect::merge(filteredCountObserver(query), std::move(lookup), Effect::send(PageRequested{0}));
}

Effect Feature::select(State& state, const RowSelected& selected) const {
    state.selectedListenID = selected.listenID;
    if (selected.source == SelectionSource::keyboard && selected.listenID) {
        auto debounce = Effect::debounce(CancelID::inspectorSelectionDebounce, clock, inspectorDebounceDelay,
                                         InspectorSelectionDebounceFinished{});
        // The first key press loads the inspector at once and starts the 200 ms pause. Further
        // presses within it move only the selection and start the pause again.
        if (state.isInspectorSelectionDebouncing)
            return Effect::merge(Effect::cancel(CancelID::selectionLookup), std::move(debounce));
        state.isInspectorSelectionDebouncing = true;
        return Effect::merge(Effect::cancel(CancelID::selectionLookup), inspectorLoad(state),
                             std::move(debounce));
    }
    state.inspectorListenID = selected.listenID;
    // Has to be reset along with the cancelled debounce. If it stayed true, the next key press
    // would skip its immediate load.
    state.isInspectorSelectionDebouncing = false;
    state.selectedTrackContext.reset();
    // A clicked row is normally in a loaded page and can be shown before the read answers. A
    // selection made by the program starts without a row.
    state.selectedListenRow = selected.source == SelectionSource::pointer && selected.listenID
                                  ? state.pageCache.row(*selected.listenID)
                                  : std::nullopt;
    // With nothing selected, reads still under way are cancelled as well, and the list scrolls to
    // the top.
    if (!selected.listenID) {
        state.scrollIntent = HistoryScrollIntent::top();
        return Effect::merge(
            Effect::cancel(CancelID::loadSelection), Effect::cancel(CancelID::loadSelectionRow),
            Effect::cancel(CancelID::selectionLookup), Effect::cancel(CancelID::inspectorSelectionDebounce));
    }
    return Effect::merge(Effect::cancel(CancelID::selectionLookup),
                         Effect::cancel(CancelID::inspectorSelectionDebounce),
                         contextAndRowLoad(*selected.listenID));
}

Effect Feature::reveal(State& state, const UUID& listenID) const {
    // All filters go so that none can hide the listen; the sort is kept. The new selection must be
    // in the state before restartQuery, whose lookup then scrolls to it.
    state.searchText.clear();
    state.timeWindow = HistoryTimeWindow::allTime;
    state.notScrobbledTo.clear();
    state.sourceFilter = HistorySourceFilter::all;
    state.selectedListenID = listenID;
    state.inspectorListenID = listenID;
    state.isInspectorSelectionDebouncing = false;
    state.selectedTrackContext.reset();
    // Taken before restartQuery empties the cached pages.
    state.selectedListenRow = state.pageCache.row(listenID);
    // A search still being typed would hide the listen again once its pause ends.
    return Effect::merge(Effect::cancel(CancelID::searchDebounce),
                         Effect::cancel(CancelID::inspectorSelectionDebounce), restartQuery(state),
                         contextAndRowLoad(listenID));
}

Effect Feature::inspectorLoad(State& state) const {
    state.inspectorListenID = state.selectedListenID;
    state.selectedTrackContext.reset();
    state.selectedListenRow.reset();
    if (!state.selectedListenID)
        return Effect::merge(Effect::cancel(CancelID::loadSelection),
                             Effect::cancel(CancelID::loadSelectionRow));
    return contextAndRowLoad(*state.selectedListenID);
}

// Two separate effects, so each part appears as soon as it is read. A failed read is sent as an
// empty result: an empty context leaves the row shown, while an empty row clears the inspector.
Effect Feature::contextAndRowLoad(const UUID& listenID) const {
    auto context = Effect::run([persistence = recognitionPersistence, listenID](auto send, std::stop_token) {
                       std::optional<TrackWithContext> context;
                       try {
                           context = persistence.fetchListenWithContext(listenID);
                       } catch (const std::exception&) {
                       }
                       send(SelectionContextLoaded{listenID, std::move(context)});
                   }).cancellable(CancelID::loadSelection, true);
    auto row = Effect::run([client = trackDatabaseClient, listenID](auto send, std::stop_token) {
                   std::optional<HistoryListenRow> row;
                   try {
                       row = client.historyRow(listenID);
                   } catch (const std::exception&) {
                   }
                   send(SelectedListenRowFetched{listenID, std::move(row)});
               }).cancellable(CancelID::loadSelectionRow, true);
    return Effect::merge(std::move(context), std::move(row));
}

Effect Feature::inspectedRowRefresh(const std::optional<UUID>& listenID) const {
    if (!listenID) return {};
    // Unlike contextAndRowLoad, a failed read sends nothing, so the row on display stays. If the
    // listen no longer exists, the empty row is sent and clears the inspector.
    return quietly([client = trackDatabaseClient, listenID = *listenID](auto send, std::stop_token) {
               send(SelectedListenRowFetched{listenID, client.historyRow(listenID)});
           })
        .cancellable(CancelID::loadSelectionRow, true);
}

Effect Feature::selectionLookup(const HistoryQuery& query, const UUID& listenID) const {
    return quietly([client = trackDatabaseClient, query, listenID](auto send, std::stop_token) {
               const auto found = client.historyRowLookup(query, listenID);
               if (!found) {
                   // The listen is not part of the new result, so the selection is dropped through
                   // the usual path, which also empties the inspector and scrolls to the top.
                   send(RowSelected{std::nullopt, SelectionSource::programmatic});
                   return;
               }
               send(SelectionScrollRequested{found->index, found->listenID == listenID
                                                               ? std::nullopt
                                                               : std::optional(found->listenID)});
           })
        .cancellable(CancelID::selectionLookup, true);
}

} // namespace orvell
