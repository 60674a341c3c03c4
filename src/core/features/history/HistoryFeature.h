#pragma once

#include "core/channels/registry/ChannelRegistry.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/HistoryListenRow.h"
#include "core/database/HistoryQuery.h"
#include "core/database/TrackWithContext.h"
#include "core/features/history/HistoryPageCache.h"
#include "core/features/history/ShazamImportFeature.h"
#include "core/persistence/PublishNowClient.h"
#include "core/persistence/RecognitionPersistence.h"
#include "core/persistence/TrackActionClient.h"
#include "core/persistence/TrackDatabaseClient.h"
#include "platform/concurrency/Clock.h"
#include "platform/dependencies/ClockKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/UUID.h"
#include "platform/store/Effect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace orvell {

// The channel types that scrobble: the History window's not-scrobbled-to filter lists their
// enabled instances.
bool isScrobblingChannelType(ChannelType type);

// A listen's publish-now state on one channel instance.
struct PerRowKey {
    platform::UUID listenID{};
    ChannelInstanceID instanceID{};
    friend bool operator==(const PerRowKey&, const PerRowKey&) = default;
    friend bool operator<(const PerRowKey& left, const PerRowKey& right) {
        return std::tie(left.listenID, left.instanceID) < std::tie(right.listenID, right.instanceID);
    }
};

// A request to the History table to scroll.
struct HistoryScrollIntent {
    // Absolute row of the current list; nullopt scrolls to the top.
    std::optional<std::int64_t> row;
    static HistoryScrollIntent top() { return {}; }
    friend bool operator==(const HistoryScrollIntent&, const HistoryScrollIntent&) = default;
};

// The History window: pages of the filtered and sorted list of listens, the filters and sort, the
// selected listen and the one the inspector shows, and the row actions (publish now, like, delete)
// with the Shazam import sheet. The window's table asks for pages as it shows rows; the database's
// change signals refresh the loaded pages.
struct HistoryFeature {
    enum class SelectionSource { pointer, keyboard, programmatic };

    struct State {
        std::string searchText{};
        HistoryTimeWindow timeWindow = HistoryTimeWindow::allTime;
        std::set<ChannelInstanceID> notScrobbledTo{};
        HistorySourceFilter sourceFilter = HistorySourceFilter::all;
        HistorySort sort{.column = HistorySortColumn::heardAt, .direction = SortOrder::reverse};
        std::optional<platform::UUID> selectedListenID{};
        std::optional<platform::UUID> inspectorListenID{};
        bool isInspectorSelectionDebouncing = false;
        HistoryPageCache pageCache{};
        std::int64_t totalCount = 0;
        std::set<std::int64_t> pendingPageRequests{};
        std::int64_t queryGeneration = 0;
        std::optional<HistoryScrollIntent> scrollIntent{};
        std::optional<TrackWithContext> selectedTrackContext{};
        std::optional<HistoryListenRow> selectedListenRow{};
        std::optional<ShazamImportFeature::State> importSheet{};
        std::int64_t unfilteredListensCount = 0;
        std::int64_t unfilteredTracksCount = 0;
        std::map<PerRowKey, std::string> publishErrors{};
        std::set<PerRowKey> inFlightPublishes{};
        std::optional<platform::UUID> pendingDeleteID{};
        std::vector<ChannelInstance> instances{};
        std::set<ChannelInstanceID> lastKnownScrobbleInstances{};

        // Any filter narrows the list; the sort is none, nor a search of white space only.
        bool hasActiveFilters() const;
        // The query of every read, the search text as typed.
        HistoryQuery query() const;

        friend bool operator==(const State&, const State&) = default;
    };

    struct SearchInputChanged {
        std::string text;
        friend bool operator==(const SearchInputChanged&, const SearchInputChanged&) = default;
    };
    struct SearchTextChanged {
        std::string text;
        friend bool operator==(const SearchTextChanged&, const SearchTextChanged&) = default;
    };
    struct TimeWindowChanged {
        HistoryTimeWindow window;
        friend bool operator==(const TimeWindowChanged&, const TimeWindowChanged&) = default;
    };
    struct NotScrobbledToToggled {
        ChannelInstanceID instanceID;
        friend bool operator==(const NotScrobbledToToggled&, const NotScrobbledToToggled&) = default;
    };
    struct AnyToggleChanged {
        bool isOn = false;
        friend bool operator==(const AnyToggleChanged&, const AnyToggleChanged&) = default;
    };
    struct SourceFilterChanged {
        HistorySourceFilter filter;
        friend bool operator==(const SourceFilterChanged&, const SourceFilterChanged&) = default;
    };
    struct SortChanged {
        HistorySort sort;
        friend bool operator==(const SortChanged&, const SortChanged&) = default;
    };
    struct RowSelected {
        std::optional<platform::UUID> listenID;
        SelectionSource source = SelectionSource::programmatic;
        friend bool operator==(const RowSelected&, const RowSelected&) = default;
    };
    // Shows the listen whatever the window showed: the filters and the search are cleared, as
    // they could hide it; the listen is selected, shown in the detail pane and scrolled to. The sort stays.
    struct ListenRevealRequested {
        platform::UUID listenID;
        friend bool operator==(const ListenRevealRequested&, const ListenRevealRequested&) = default;
    };
    struct SelectionContextLoaded {
        platform::UUID listenID;
        std::optional<TrackWithContext> context;
        friend bool operator==(const SelectionContextLoaded&, const SelectionContextLoaded&) = default;
    };
    struct SelectedListenRowFetched {
        platform::UUID listenID;
        std::optional<HistoryListenRow> row;
        friend bool operator==(const SelectedListenRowFetched&, const SelectedListenRowFetched&) = default;
    };
    struct TotalsRefreshed {
        std::int64_t listens = 0;
        std::int64_t tracks = 0;
        friend bool operator==(const TotalsRefreshed&, const TotalsRefreshed&) = default;
    };
    struct PublishRequested {
        platform::UUID rowID;
        ChannelInstanceID instanceID;
        friend bool operator==(const PublishRequested&, const PublishRequested&) = default;
    };
    struct PublishSucceeded {
        platform::UUID rowID;
        ChannelInstanceID instanceID;
        friend bool operator==(const PublishSucceeded&, const PublishSucceeded&) = default;
    };
    struct PublishFailed {
        platform::UUID rowID;
        ChannelInstanceID instanceID;
        std::string message;
        friend bool operator==(const PublishFailed&, const PublishFailed&) = default;
    };
    // A channel's action on the inspected track ("open", "post"), run off the main queue.
    struct ChannelActionRequested {
        ChannelInstanceID instanceID;
        std::string actionID;
        friend bool operator==(const ChannelActionRequested&, const ChannelActionRequested&) = default;
    };
    struct DeleteListenRequested {
        platform::UUID rowID;
        friend bool operator==(const DeleteListenRequested&, const DeleteListenRequested&) = default;
    };
    struct DeleteListenConfirmed {
        platform::UUID rowID;
        friend bool operator==(const DeleteListenConfirmed&, const DeleteListenConfirmed&) = default;
    };
    struct ChannelInstancesChanged {
        std::vector<ChannelInstance> instances;
        friend bool operator==(const ChannelInstancesChanged&, const ChannelInstancesChanged&) = default;
    };
    struct PageRequested {
        std::int64_t page = 0;
        friend bool operator==(const PageRequested&, const PageRequested&) = default;
    };
    struct PageLoaded {
        std::int64_t index = 0;
        std::vector<HistoryListenRow> rows;
        std::int64_t generation = 0;
        friend bool operator==(const PageLoaded&, const PageLoaded&) = default;
    };
    // A page read failed: the page is no longer pending, so the next request reads it again.
    struct PageLoadFailed {
        std::int64_t index = 0;
        std::int64_t generation = 0;
        friend bool operator==(const PageLoadFailed&, const PageLoadFailed&) = default;
    };
    struct TotalCountRefreshed {
        std::int64_t count = 0;
        friend bool operator==(const TotalCountRefreshed&, const TotalCountRefreshed&) = default;
    };
    struct SelectionScrollRequested {
        std::int64_t index = 0;
        std::optional<platform::UUID> remapTo;
        friend bool operator==(const SelectionScrollRequested&, const SelectionScrollRequested&) = default;
    };
    struct OptimisticRowInvalidation {
        platform::UUID rowID;
        friend bool operator==(const OptimisticRowInvalidation&, const OptimisticRowInvalidation&) = default;
    };
    // An action of the presented import sheet; ignored while no sheet is shown.
    struct ImportSheet {
        ShazamImportFeature::Action action;
        friend bool operator==(const ImportSheet&, const ImportSheet&) = default;
    };
    struct InspectorSelectionDebounceFinished {
        friend bool operator==(const InspectorSelectionDebounceFinished&,
                               const InspectorSelectionDebounceFinished&) = default;
    };
    struct DeleteListenAlertDismissed {
        friend bool operator==(const DeleteListenAlertDismissed&,
                               const DeleteListenAlertDismissed&) = default;
    };
    struct ToggleLikeForSelection {
        friend bool operator==(const ToggleLikeForSelection&, const ToggleLikeForSelection&) = default;
    };
    // The window is shown: the observers start and page 0 is read.
    struct Task {
        friend bool operator==(const Task&, const Task&) = default;
    };
    // The window is gone: the observers that Task started end.
    struct TaskCancelled {
        friend bool operator==(const TaskCancelled&, const TaskCancelled&) = default;
    };
    struct CacheInvalidated {
        friend bool operator==(const CacheInvalidated&, const CacheInvalidated&) = default;
    };
    struct RegionSignal {
        friend bool operator==(const RegionSignal&, const RegionSignal&) = default;
    };
    struct LoadedPagesRefetched {
        friend bool operator==(const LoadedPagesRefetched&, const LoadedPagesRefetched&) = default;
    };
    // The table carried out a scroll request. It arrives queued, after a newer request may have
    // come: only the request it names is cleared (any request when it names none).
    struct SelectionScrollConsumed {
        std::optional<HistoryScrollIntent> intent{};
        friend bool operator==(const SelectionScrollConsumed&, const SelectionScrollConsumed&) = default;
    };
    struct ShazamImportRequested {
        friend bool operator==(const ShazamImportRequested&, const ShazamImportRequested&) = default;
    };

    using Action =
        std::variant<SearchInputChanged, SearchTextChanged, TimeWindowChanged, NotScrobbledToToggled,
                     AnyToggleChanged, SourceFilterChanged, SortChanged, RowSelected, ListenRevealRequested,
                     SelectionContextLoaded, SelectedListenRowFetched, TotalsRefreshed, PublishRequested,
                     PublishSucceeded, PublishFailed, ChannelActionRequested, DeleteListenRequested,
                     DeleteListenConfirmed, ChannelInstancesChanged, PageRequested, PageLoaded,
                     PageLoadFailed, TotalCountRefreshed, SelectionScrollRequested, OptimisticRowInvalidation,
                     ImportSheet, InspectorSelectionDebounceFinished, DeleteListenAlertDismissed,
                     ToggleLikeForSelection, Task, TaskCancelled, CacheInvalidated, RegionSignal,
                     LoadedPagesRefetched, SelectionScrollConsumed, ShazamImportRequested>;

    ChannelRegistry registry = platform::dependency<ChannelRegistryKey>();
    std::shared_ptr<platform::Clock> clock = platform::dependency<platform::ClockKey>();
    PublishNowClient publishNowClient = platform::dependency<PublishNowClientKey>();
    RecognitionPersistence recognitionPersistence = platform::dependency<RecognitionPersistenceKey>();
    TrackActionClient trackActionClient = platform::dependency<TrackActionClientKey>();
    TrackDatabaseClient trackDatabaseClient = platform::dependency<TrackDatabaseClientKey>();
    ShazamImportFeature importFeature{};

    platform::Effect<Action> reduce(State& state, const Action& action);

private:
    platform::Effect<Action> restartQuery(State& state) const;
    platform::Effect<Action> filteredCountObserver(const HistoryQuery& query) const;
    platform::Effect<Action> pageLoad(State& state, std::int64_t page) const;
    platform::Effect<Action> inspectorLoad(State& state) const;
    platform::Effect<Action> contextAndRowLoad(const platform::UUID& listenID) const;
    platform::Effect<Action> inspectedRowRefresh(const std::optional<platform::UUID>& listenID) const;
    platform::Effect<Action> selectionLookup(const HistoryQuery& query, const platform::UUID& listenID) const;
    platform::Effect<Action> select(State& state, const RowSelected& selected) const;
    platform::Effect<Action> reveal(State& state, const platform::UUID& listenID) const;
    platform::Effect<Action> importSheet(State& state, const ShazamImportFeature::Action& action);
};

} // namespace orvell
