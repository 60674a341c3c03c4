#pragma once

#include "core/features/history/HistoryFeature.h"
#include "platform/l10n/Localization.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace orvell {

// The History table's rows, read from the feature's page cache and never copied: the row count is
// the list's total, a row whose page is not loaded shows blank and asks for its page. Each update
// of the state reloads as little as it can: everything when the count, the sort or the day
// changed, else the rows of the pages that arrived, changed or went.
class HistoryTableModel : public QAbstractTableModel {
public:
    enum Column { liked, title, artist, album, heardAt, plays, imported };
    static constexpr int columns = imported + 1;

    // `send` takes the page requests and the user's sort; `state` is read at every call.
    HistoryTableModel(std::function<const HistoryFeature::State&()> state,
                      std::function<void(const HistoryFeature::Action&)> send, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A click on a sortable header: sends the new sort unless it is the current one.
    void sort(int column, Qt::SortOrder order) override;

    // Brings the rows in line with the state; `now` decides which day is today.
    void update(platform::Date now);

    static std::optional<HistorySortColumn> sortColumn(int column);
    static int column(HistorySortColumn sortColumn);
    std::optional<HistoryListenRow> row(int index) const;

private:
    void requestPage(std::int64_t page) const;

    std::function<const HistoryFeature::State&()> state_;
    std::function<void(const HistoryFeature::Action&)> send_;
    std::string locale_ = platform::currentLocale();
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    platform::Date reference_{};

    std::optional<HistoryPageCache> lastCache_;
    std::optional<std::int64_t> lastTotal_;
    std::optional<HistorySort> lastSort_;
    std::optional<QDate> lastDay_;
    int rowCount_ = 0;

    // Pages asked for while painting, sent once the paint is over.
    mutable std::set<std::int64_t> requestedPages_;
};

} // namespace orvell
