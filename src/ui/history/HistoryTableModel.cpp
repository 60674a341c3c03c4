/*
 * Presents the feature's paged listens to a Qt table without holding the rows itself. Cells are
 * read from the state's page cache; a row that is not there yet shows as empty and has its page
 * requested, and update repaints it once a later state brings it. Sorting works the same way: sort
 * sends an action, and the new order arrives with the state. update must be called after state
 * changes, as it alone moves the row count and tells the views what changed.
 */
#include "ui/history/HistoryTableModel.h"
#include "ui/shared/PlainTextLabel.h"

#include "core/features/history/HistoryViewText.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/l10n/Localized.h"
#include "ui/history/HeardAtText.h"
#include "ui/shared/Symbol.h"

#include <QBrush>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace orvell {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString likedLabel() {
    return text(platform::localized("history.table.liked.accessibilityLabel", "Liked track",
                                    "History table: the liked column's header and a liked row."));
}

QString importedLabel() {
    return text(platform::localized("history.table.shazamImport.accessibilityLabel", "Imported from Shazam",
                                    "History table: the imported column's header and an imported row. Keep "
                                    "\"Shazam\" as it is."));
}

// Drawn anew on each call, so an icon in a palette colour follows a changed theme at the next
// paint.
QIcon symbolIcon(const QString& name, const QColor& color) {
    return QIcon(QPixmap::fromImage(plintha::Symbol::render(name, 32, color)));
}

struct SortColumn {
    int column;
    HistorySortColumn sortColumn;
};
// The columns that sort, each by its own order; every sort order has its column.
constexpr std::array sortColumns{SortColumn{HistoryTableModel::title, HistorySortColumn::title},
                                 SortColumn{HistoryTableModel::artist, HistorySortColumn::artist},
                                 SortColumn{HistoryTableModel::album, HistorySortColumn::album},
                                 SortColumn{HistoryTableModel::heardAt, HistorySortColumn::heardAt},
                                 SortColumn{HistoryTableModel::plays, HistorySortColumn::plays}};

// True also when only one of the listens collapsed into the row came from Shazam, not just the
// listen the row shows.
bool isImported(const HistoryListenRow& row) {
    return row.source == ListenSource::shazamLibraryImport ||
           row.collapsedSources.contains(ListenSource::shazamLibraryImport);
}

// The calendar day depends on the zone: 23:30 UTC on 31 May is already 1 June at UTC+2.
QDate day(platform::Date date, const QTimeZone& zone) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds, zone).date();
}

} // namespace

HistoryTableModel::HistoryTableModel(std::function<const HistoryFeature::State&()> state,
                                     std::function<void(const HistoryFeature::Action&)> send, QObject* parent)
    : QAbstractTableModel(parent), state_(std::move(state)), send_(std::move(send)) {}

// Returns the count stored by update, not the state's, so views never see it change outside a
// model reset. A valid parent has no children, as the table is flat.
int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

// Returns the listen if its page is cached. Otherwise it asks for the page and returns nothing, so
// merely painting a row is enough to get it loaded.
std::optional<HistoryListenRow> HistoryTableModel::row(int index) const {
    const auto& cache = state_().pageCache;
    auto found = cache.row(index);
    // With a page size of 100, row 250 is on page 2. The check on the size prevents a division by
    // zero.
    if (!found && index >= 0 && cache.pageSize > 0) requestPage(index / cache.pageSize);
    return found;
}

// Collects the pages missed during one paint and sends them together afterwards. Only the first
// request posts a task; later ones join the pages already waiting.
void HistoryTableModel::requestPage(std::int64_t page) const {
    const bool scheduled = !requestedPages_.empty();
    requestedPages_.insert(page);
    if (scheduled) return;
    // The store must not change while the view paints.
    platform::MainQueue::shared().post([model = QPointer<const HistoryTableModel>(this)] {
        // The model may be destroyed before the task runs, and the QPointer is null then.
        if (!model) return;
        // Emptied before sending, so a page requested during the loop starts a new batch with its
        // own task and does not alter the one being walked.
        const auto pages = std::exchange(model->requestedPages_, {});
        for (const auto page : pages)
            model->send_(HistoryFeature::PageRequested{page});
    });
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Looked up before the role is considered, so a query for any role on a missing row requests
    // its page.
    const auto listen = row(index.row());
    const auto column = index.column();
    if (!listen) {
        // One column speaks for the whole row, so a screen reader does not hear "Loading" in every
        // cell.
        if (role == Qt::AccessibleTextRole && column == Column::heardAt)
            return text(platform::localized("history.table.loading.accessibilityLabel", "Loading",
                                            "History table: a row whose listen is still being read."));
        return {};
    }
    // Titles, artists and albums come from outside: their tooltips show them as written.
    const auto outside = [role](const std::string& value) {
        // Qt shows a tooltip that looks like markup as rich text, so a title such as "<b>Live</b>"
        // would lose its tags without the conversion. Table cells need no such step.
        return role == Qt::ToolTipRole ? plintha::plainTextToolTip(text(value)) : text(value);
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (column) {
        case Column::title:
            return outside(listen->title);
        case Column::artist:
            return outside(listen->artist);
        case Column::album:
            // A missing album gives no value for either role. An empty one still displays as empty
            // text but gets no tooltip.
            return listen->album && !(role == Qt::ToolTipRole && listen->album->empty())
                       ? outside(*listen->album)
                       : QVariant();
        case Column::heardAt:
            // reference_ is the time passed to the last update, so all cells are worded against
            // the same moment.
            return heardAtText(listen->heardAt, reference_, locale_, zone_, false);
        case Column::plays:
            return role == Qt::DisplayRole ? QVariant(QString::number(listen->playCount)) : QVariant();
        case Column::liked:
            return role == Qt::ToolTipRole && listen->isLiked ? likedLabel() : QVariant();
        case Column::imported:
            return role == Qt::ToolTipRole && isImported(*listen) ? importedLabel() : QVariant();
        default:
            return {};
        }
    case Qt::AccessibleTextRole:
        // The last argument differs from the displayed text's, giving accessibility its own
        // wording. For title, artist and album nothing is returned below, and Qt falls back to the
        // display text.
        if (column == Column::heardAt) return heardAtText(listen->heardAt, reference_, locale_, zone_, true);
        if (column == Column::plays) return text(historyPlayCountText(listen->playCount));
        if (column == Column::liked && listen->isLiked) return likedLabel();
        if (column == Column::imported && isImported(*listen)) return importedLabel();
        return {};
    case Qt::DecorationRole:
        if (column == Column::liked && listen->isLiked) return symbolIcon("heart.fill", QColor(Qt::red));
        if (column == Column::imported && isImported(*listen))
            return symbolIcon("shazam.logo.fill", QGuiApplication::palette().color(QPalette::Text));
        return {};
    case Qt::ForegroundRole:
        if (column == Column::album && !listen->album)
            return QGuiApplication::palette().brush(QPalette::PlaceholderText);
        return {};
    case Qt::FontRole:
        // Digits of equal width keep times and counts lined up from row to row.
        if (column == Column::heardAt || column == Column::plays)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::TextAlignmentRole:
        return column == Column::plays ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // The liked and imported columns have an icon in place of a title, so their names are given as
    // tooltip and accessible text below.
    if (role == Qt::DecorationRole) {
        const auto color = QGuiApplication::palette().color(QPalette::ButtonText);
        if (section == Column::liked) return symbolIcon("heart.fill", color);
        if (section == Column::imported) return symbolIcon("shazam.logo.fill", color);
        return {};
    }
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        if (section == Column::liked) return likedLabel();
        if (section == Column::imported) return importedLabel();
        return {};
    }
    if (role == Qt::InitialSortOrderRole) {
        // The first click on these two headers puts the newest or most played listens on top; the
        // text columns start from A.
        return section == Column::heardAt || section == Column::plays ? Qt::DescendingOrder
                                                                      : Qt::AscendingOrder;
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case Column::title:
        return text(platform::localized("history.table.title.column", "Title", "History table column."));
    case Column::artist:
        return text(platform::localized("history.table.artist.column", "Artist", "History table column."));
    case Column::album:
        return text(platform::localized("history.table.album.column", "Album", "History table column."));
    case Column::heardAt:
        // One row per track in the plays sort, shown through its newest listen.
        if (state_().sort.column == HistorySortColumn::plays)
            return text(platform::localized("history.table.lastHeardAt.column", "Last heard at",
                                            "History table column while sorted by plays."));
        return text(platform::localized("history.table.heardAt.column", "Heard at", "History table column."));
    case Column::plays:
        return text(platform::localized("history.table.plays.column", "Plays", "History table column."));
    default:
        return {};
    }
}

// Gives nothing for a column without a sort order, such as liked or imported, and sort then
// ignores the click.
std::optional<HistorySortColumn> HistoryTableModel::sortColumn(int column) {
    const auto found = std::ranges::find(sortColumns, column, &SortColumn::column);
    if (found == sortColumns.end()) return std::nullopt;
    return found->sortColumn;
}

// Dereferences the result unchecked, so a new HistorySortColumn must get its entry in sortColumns
// first.
int HistoryTableModel::column(HistorySortColumn sortColumn) {
    return std::ranges::find(sortColumns, sortColumn, &SortColumn::sortColumn)->column;
}

// Reorders nothing itself: the rows are paged, so the feature has to read them again in the new
// order.
void HistoryTableModel::sort(int column, Qt::SortOrder order) {
    const auto sortColumn = HistoryTableModel::sortColumn(column);
    if (!sortColumn) return;
    const HistorySort sort{.column = *sortColumn,
                           .direction =
                               order == Qt::AscendingOrder ? SortOrder::forward : SortOrder::reverse};
    // A call that repeats the state's sort ends here, so setting the header's arrow from the state
    // does not cause another read.
    if (sort != state_().sort) send_(HistoryFeature::SortChanged{sort});
}

// Compares the current state with the one seen last and picks the smallest notice that covers the
// difference: a full reset, ranges of changed rows, or nothing.
void HistoryTableModel::update(platform::Date now) {
    const auto& state = state_();
    reference_ = now;
    const auto today = day(now, zone_);
    // Another count or order can move any row, and a new day can change how times are worded, so
    // these reset the table. A newly loaded page does not, which keeps the selection and scroll
    // position.
    const bool full = lastTotal_ != state.totalCount || lastSort_ != state.sort || lastDay_ != today;
    // The stored values are replaced before any signal goes out, while `previous` keeps the old
    // cache for the comparison below.
    const auto previous = std::exchange(lastCache_, state.pageCache);
    lastTotal_ = state.totalCount;
    lastSort_ = state.sort;
    lastDay_ = today;
    if (full) {
        beginResetModel();
        // Qt counts rows in int, so a larger total is cut to INT32_MAX and a negative one becomes
        // 0.
        rowCount_ = static_cast<int>(std::clamp<std::int64_t>(state.totalCount, 0, INT32_MAX));
        endResetModel();
        // This header's title depends on the sort, as headerData shows, so views are told to read
        // it again.
        emit headerDataChanged(Qt::Horizontal, Column::heardAt, Column::heardAt);
        return;
    }
    // Without an earlier cache there is nothing to compare, and an equal one means no cell has
    // changed.
    if (!previous || *previous == state.pageCache) return;
    const auto changed = state.pageCache.changedRowIndexes(*previous, state.totalCount);
    // Consecutive rows go out as one range.
    auto first = changed.begin();
    while (first != changed.end()) {
        auto last = first;
        // Extends the range while the next index follows directly: 4, 5, 6 and 9 go out as 4 to 6
        // and then 9 alone.
        while (std::next(last) != changed.end() && *std::next(last) == *last + 1)
            ++last;
        // No roles are named, which tells views that text, icons and tooltips may all have
        // changed.
        emit dataChanged(index(static_cast<int>(*first), 0), index(static_cast<int>(*last), columns - 1));
        first = std::next(last);
    }
}

} // namespace orvell
