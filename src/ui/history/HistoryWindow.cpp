/*
 * Builds the History window and ties its widgets to one HistoryFeature store. User input goes to
 * the store as actions, and the store's observation calls render(), which writes the current state
 * back into the sidebar, table, status line, inspector and import sheet. Because rendering also
 * changes the table's selection and sort indicator, isApplyingFromStore_ marks those changes so
 * that they do not return as user input. A scroll request in the state is carried out once and
 * then acknowledged with an action of its own.
 */
#include "ui/history/HistoryWindow.h"

#include "core/channels/registry/ChannelTrackActionProvider.h"
#include "core/features/history/HistoryViewText.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/l10n/Localized.h"
#include "ui/history/HistoryListenDetail.h"
#include "ui/history/HistorySidebar.h"
#include "ui/history/HistoryTableModel.h"
#include "ui/history/HistoryTableView.h"
#include "ui/history/ShazamImportSheet.h"
#include "ui/shared/Symbol.h"
#include "ui/shared/WindowFrameAutosave.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace orvell {

namespace {

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

QFrame* separator(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

HistoryWindow::HistoryWindow(ArtworkLoader* artwork, QWidget* parent)
    : QWidget(parent), store_(HistoryFeature::State{}) {
    setWindowTitle(text("history.window.title", "History", "Title of the History window."));
    setMinimumSize(1250, 800);
    new WindowFrameAutosave(*this, "HistoryWindow");
    // The views keep copies of this callback and it captures the window, so they must be gone
    // before store_ is; the destructor sees to that.
    const auto send = [this](const HistoryFeature::Action& action) { store_.send(action); };

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    auto* toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    window->addWidget(toolbar);
    window->addWidget(separator(Qt::Horizontal, this));
    auto* columns = new QWidget(this);
    window->addWidget(columns, 1);
    auto* layout = new QHBoxLayout(columns);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sidebar_ = new HistorySidebar(send, this);
    sidebar_->setFixedWidth(220);
    layout->addWidget(sidebar_);
    layout->addWidget(separator(Qt::Vertical, this));

    auto* middle = new QWidget(this);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    auto* list = new QWidget(middle);
    listStack_ = new QStackedLayout(list);
    table_ = new HistoryTableView(list);
    model_ = new HistoryTableModel([this]() -> const HistoryFeature::State& { return store_.state(); }, send,
                                   this);
    // The model comes first: the header has no sections to size without one, and setModel()
    // replaces the selection model, which is connected further down.
    table_->setModel(model_);
    // The symbol columns are fixed at the symbol's 12 pixels and a margin; the text columns start at
    // these widths and share the room above their minimums.
    constexpr int symbolColumn = 20;
    // One entry per HistoryTableModel::Column, in the same order. At the minimum window width of
    // 1250, the sidebar's 220 and the inspector's 290 leave less than 740 for the table: the first
    // widths add up to 850 and must shrink, while the minimums add up to 480 and fit.
    table_->setColumnWidths({{.width = symbolColumn, .minimum = symbolColumn, .maximum = symbolColumn},
                             {.width = 240, .minimum = 100},
                             {.width = 180, .minimum = 80},
                             {.width = 160, .minimum = 80},
                             {.width = 170, .minimum = 130},
                             {.width = 60, .minimum = 50},
                             {.width = symbolColumn, .minimum = symbolColumn, .maximum = symbolColumn}});
    auto* header = table_->horizontalHeader();
    listStack_->addWidget(table_);
    empty_ = new QLabel(list);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    QFont emptyFont = empty_->font();
    emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.3);
    empty_->setFont(emptyFont);
    listStack_->addWidget(empty_);
    middleLayout->addWidget(list, 1);
    middleLayout->addWidget(separator(Qt::Horizontal, middle));
    auto* statusBar = new QWidget(middle);
    statusBar->setAutoFillBackground(true);
    statusBar->setBackgroundRole(QPalette::Button);
    auto* statusRow = new QHBoxLayout(statusBar);
    statusRow->setContentsMargins(12, 6, 12, 6);
    status_ = new QLabel(statusBar);
    status_->setForegroundRole(QPalette::PlaceholderText);
    QFont statusFont = status_->font();
    // The size is a floating-point number, so 12 / 13 is not cut to zero: 13 points become 12.
    statusFont.setPointSizeF(statusFont.pointSizeF() * 12 / 13);
    status_->setFont(statusFont);
    statusRow->addWidget(status_);
    statusRow->addStretch();
    middleLayout->addWidget(statusBar);
    layout->addWidget(middle, 1);

    auto* inspectorColumn = new QWidget(this);
    inspectorColumn->setFixedWidth(290);
    auto* inspectorLayout = new QVBoxLayout(inspectorColumn);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);
    // Both callbacks look the action up at the time of the call, so the inspector gets the answer
    // for the track context the store holds then.
    inspector_ = new HistoryListenDetail(
        send, [this](const ChannelInstance& instance) { return rowAction(instance, "open"); },
        [this](const ChannelInstance& instance) { return rowAction(instance, "post"); }, artwork,
        inspectorColumn);
    inspectorLayout->addWidget(inspector_);
    auto* inspectorSeparator = separator(Qt::Vertical, this);
    layout->addWidget(inspectorSeparator);
    layout->addWidget(inspectorColumn);

    // The toggle sits at the trailing end of the toolbar, its text as tooltip and spoken name.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    inspectorToggle_ = new QToolButton(toolbar);
    inspectorToggle_->setAutoRaise(true);
    inspectorToggle_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    inspectorToggle_->setIcon(QIcon(QPixmap::fromImage(plintha::Symbol::render(
        "sidebar.right", 32, palette().color(QPalette::ButtonText), devicePixelRatioF()))));
    toolbar->addWidget(inspectorToggle_);
    const auto renderToggle = [this, inspectorColumn] {
        // Asks isVisibleTo() because the first call comes before the window is shown. isVisible()
        // would be false then, and the button would offer to show a column that is already part of
        // the layout.
        inspectorToggle_->setText(inspectorColumn->isVisibleTo(this)
                                      ? text("history.inspector.visibility.hide", "Hide Inspector",
                                             "History window: hides the inspector column.")
                                      : text("history.inspector.visibility.show", "Show Inspector",
                                             "History window: shows the inspector column."));
        inspectorToggle_->setToolTip(inspectorToggle_->text());
        inspectorToggle_->setAccessibleName(inspectorToggle_->text());
    };
    renderToggle();
    connect(inspectorToggle_, &QToolButton::clicked, this,
            [inspectorColumn, inspectorSeparator, renderToggle] {
                const bool visible = !inspectorColumn->isVisible();
                inspectorColumn->setVisible(visible);
                inspectorSeparator->setVisible(visible);
                renderToggle();
            });

    // Tab moves on from the table to the inspector's controls instead of from cell to cell.
    table_->setTabKeyNavigation(false);
    inspectorToggle_->setFocusPolicy(Qt::StrongFocus);
    // The widget context limits the shortcut to the time the table has the focus, so Delete in the
    // search field still edits the text.
    auto* deleteSelected = new QShortcut(QKeySequence::Delete, table_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteSelected, &QShortcut::activated, this, [this] {
        if (const auto& selected = store_.state().selectedListenID)
            store_.send(HistoryFeature::DeleteListenRequested{*selected});
    });
    // Works from anywhere in the window. Selecting the old text lets the next typed character
    // replace it.
    auto* focusSearch = new QShortcut(QKeySequence::Find, this);
    connect(focusSearch, &QShortcut::activated, this, [this] {
        sidebar_->searchField()->setFocus(Qt::ShortcutFocusReason);
        sidebar_->searchField()->selectAll();
    });
    // A click on a header that does not sort leaves the indicator where the store's sort is.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column) {
        // The zero timer lets the header finish its own change before renderTable() moves the
        // indicator back. The flag check keeps the indicator changes made by renderTable() from
        // scheduling another round.
        if (!isApplyingFromStore_ && !HistoryTableModel::sortColumn(column))
            QTimer::singleShot(0, this, [this] { renderTable(); });
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionChanged(); });
    // Observation starts last, since render() uses the widgets created above. The direct call then
    // shows the initial state without waiting for a change.
    observation_ = store_.observe([this] { render(); });
    render();
}

HistoryWindow::~HistoryWindow() {
    // The views go while the store they send to still exists, and render nothing meanwhile.
    observation_ = {};
    // The sheet has this window as its parent, so it must be released before the children are
    // deleted below; otherwise it would be deleted there and once more by its unique_ptr.
    importSheet_.reset();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The model is a child object but not a widget, so the line above does not reach it. It goes
    // after the table that reads from it.
    delete model_;
}

// Qt also sends show and hide events when a window is restored or minimized, so Task and
// TaskCancelled can alternate many times in one window's life. The shared value is set before Task
// is sent, so whatever the action starts already finds it true.
void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::dependency<platform::SharedValuesKey>()->set("isHistoryWindowVisible", true);
    store_.send(HistoryFeature::Task{});
}

void HistoryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    platform::dependency<platform::SharedValuesKey>()->set("isHistoryWindowVisible", false);
    store_.send(HistoryFeature::TaskCancelled{});
}

// The search field is emptied first, so anything the sidebar sends for that change reaches the
// store ahead of the request. Nothing is selected or scrolled here; renderTable() does both once
// the state asks for it.
void HistoryWindow::reveal(const platform::UUID& listenID) {
    sidebar_->searchField()->clear();
    store_.send(HistoryFeature::ListenRevealRequested{listenID});
}

void HistoryWindow::render() {
    const auto& state = store_.state();
    sidebar_->render(state);
    renderTable();
    status_->setText(QString::fromStdString(historyStatusText(state)));
    inspector_->render(state);
    renderImportSheet();
}

// The model is updated before the selection and the scroll, because both check their target row
// against its row count.
void HistoryWindow::renderTable() {
    const auto& state = store_.state();
    empty_->setText(QString::fromStdString(historyListEmptyText(state)));
    // Index 0 is the table and 1 the label, in the order the constructor added them.
    listStack_->setCurrentIndex(state.totalCount == 0 ? 1 : 0);
    // A model reset clears Qt's selection; that must not reach the feature as "no selection".
    isApplyingFromStore_ = true;
    model_->update(std::chrono::system_clock::now());
    auto* header = table_->horizontalHeader();
    const auto column = HistoryTableModel::column(state.sort.column);
    const auto order = state.sort.direction == SortOrder::forward ? Qt::AscendingOrder : Qt::DescendingOrder;
    // With sorting enabled, a new indicator makes the table call the model's sort(). The column
    // and order set here are the store's own, so the model has no new sort to send.
    if (header->sortIndicatorSection() != column || header->sortIndicatorOrder() != order)
        header->setSortIndicator(column, order);
    applySelectionFromStore();
    isApplyingFromStore_ = false;
    carryOutScrollRequest();
}

// Finds the selected listen in the loaded pages and selects its row: with 50 rows a page, offset 7
// on page 2 is row 2 * 50 + 7 = 107. If its page is not loaded, the table's selection is cleared
// but the store keeps its ID, as tableSelectionChanged() ignores changes made here; a later render
// selects the row once the page has arrived.
void HistoryWindow::applySelectionFromStore() {
    const auto& state = store_.state();
    const auto current = table_->selectionModel()->selectedRows();
    const int selected = current.isEmpty() ? -1 : current.front().row();
    std::optional<int> target;
    if (state.selectedListenID && state.pageCache.pageSize > 0) {
        for (const auto& [page, rows] : state.pageCache.pages) {
            for (std::size_t offset = 0; offset < rows.size() && !target; ++offset) {
                if (rows[offset].id == *state.selectedListenID)
                    target =
                        static_cast<int>(page * state.pageCache.pageSize + static_cast<std::int64_t>(offset));
            }
            if (target) break;
        }
    }
    if (target && *target < model_->rowCount()) {
        if (selected != *target) {
            table_->selectionModel()->select(model_->index(*target, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // select() leaves the current index where it was. Moving it along lets the arrow keys
            // continue from the selected row, and NoUpdate keeps the selection as just set.
            table_->selectionModel()->setCurrentIndex(model_->index(*target, HistoryTableModel::title),
                                                      QItemSelectionModel::NoUpdate);
        }
    } else if (selected >= 0) {
        table_->clearSelection();
    }
}

// Scrolls once for each request, though render() may run several times before the store has
// dropped it. acknowledgedScroll_ remembers the request already carried out.
void HistoryWindow::carryOutScrollRequest() {
    const auto& intent = store_.state().scrollIntent;
    if (!intent) {
        // Forgetting the old request lets an equal one that comes later scroll again.
        acknowledgedScroll_.reset();
        return;
    }
    // The acknowledgement is on its way.
    if (acknowledgedScroll_ == intent) return;
    const auto target = intent->row.value_or(0);
    // A request without a row means row 0. If the row does not exist yet, the request stays
    // unacknowledged, so a later render with more rows tries again.
    if (target < 0 || target >= model_->rowCount()) return;
    table_->scrollToRow(static_cast<int>(target), HistoryTableModel::title);
    acknowledgedScroll_ = intent;
    // Posted, not sent directly, because this runs inside a render and sending would change the
    // state in the middle of it. The QPointer covers a window deleted before the post runs, and
    // the copy is needed because `intent` refers to the store's state.
    platform::MainQueue::shared().post([window = QPointer<HistoryWindow>(this), consumed = *intent] {
        if (window) window->store_.send(HistoryFeature::SelectionScrollConsumed{consumed});
    });
}

// Runs inside the table's event handler for user input, which is why inputSource() is still set.
// If the model has no listen for the row, nothing is sent, and the next render puts the table back
// to the store's selection.
void HistoryWindow::tableSelectionChanged() {
    if (isApplyingFromStore_) return;
    const auto source = table_->inputSource();
    const auto rows = table_->selectionModel()->selectedRows();
    const auto& selectedID = store_.state().selectedListenID;
    if (!rows.isEmpty()) {
        const auto row = model_->row(rows.front().row());
        if (!row || selectedID == row->id) return;
        store_.send(HistoryFeature::RowSelected{row->id, source});
        return;
    }
    // An empty selection is reported just when the store still has one, so clearing twice sends
    // one action.
    if (selectedID) store_.send(HistoryFeature::RowSelected{std::nullopt, source});
}

// The sheet exists as long as the state has one: the first render with it creates and opens the
// widget, later ones reuse it, and the first without it destroys it. Its actions are wrapped in
// ImportSheet, so they pass through the same store.
void HistoryWindow::renderImportSheet() {
    const auto& sheet = store_.state().importSheet;
    if (!sheet) {
        importSheet_.reset();
        return;
    }
    if (!importSheet_) {
        importSheet_ = std::make_unique<ShazamImportSheet>(
            [this](const ShazamImportFeature::Action& action) {
                store_.send(HistoryFeature::ImportSheet{action});
            },
            this);
        importSheet_->open();
    }
    importSheet_->render(*sheet);
}

// Returns nothing when no track context is loaded, when the context has no group for this channel
// instance, or when that group lacks the action.
std::optional<HistoryRowAction> HistoryWindow::rowAction(const ChannelInstance& instance,
                                                         std::string_view actionID) {
    const auto& context = store_.state().selectedTrackContext;
    if (!context) return std::nullopt;
    const auto groups = ChannelTrackActionProvider::channelActions(*context);
    const auto group = std::ranges::find(groups, instance.instanceID,
                                         &ChannelTrackActionProvider::ChannelActions::instanceID);
    if (group == groups.end()) return std::nullopt;
    const auto action = std::ranges::find(group->actions, actionID, &ChannelTrackAction::id);
    if (action == group->actions.end()) return std::nullopt;
    // An action without an isEnabled check counts as enabled. The result holds for the context at
    // this call and is not checked again when `perform` runs.
    const bool enabled = !action->isEnabled || action->isEnabled(*context);
    // `perform` may run after the caller's instance and string view are gone, so it keeps copies
    // of both IDs.
    return HistoryRowAction{
        .isEnabled = enabled,
        .perform = [this, instanceID = instance.instanceID, actionID = std::string(actionID)] {
            store_.send(HistoryFeature::ChannelActionRequested{instanceID, actionID});
        }};
}

} // namespace orvell
