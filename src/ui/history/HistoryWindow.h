#pragma once

#include "core/features/history/HistoryFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/history/HistoryChannelRow.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace orvell {

class ArtworkLoader;
class HistoryListenDetail;
class HistorySidebar;
class HistoryTableModel;
class HistoryTableView;
class ShazamImportSheet;

// The History window: the filters on the left, the table of listens with its status line in the
// middle, the inspected listen on the right, and the Shazam import sheet over it. It owns the
// window's store of the History feature; its views render that state and send its actions. The
// inspector's artwork comes through `artwork`, which must outlive the window; without one it shows
// the placeholder.
class HistoryWindow : public QWidget {
public:
    explicit HistoryWindow(ArtworkLoader* artwork = nullptr, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    const HistoryFeature::State& state() const { return store_.state(); }
    void send(const HistoryFeature::Action& action) { store_.send(action); }
    // `onChange` runs after the window has rendered each change of the state.
    [[nodiscard]] platform::StoreObservation observe(platform::StoreObservation::Callback onChange) {
        return store_.observe(std::move(onChange));
    }

    // Shows the listen selected and scrolled into view, clearing the filters and the search (also
    // one still being typed) that would hide it.
    void reveal(const platform::UUID& listenID);

    HistoryTableView* table() const { return table_; }
    HistoryTableModel* model() const { return model_; }
    HistorySidebar* sidebar() const { return sidebar_; }
    HistoryListenDetail* inspector() const { return inspector_; }
    QLabel* statusLine() const { return status_; }
    QLabel* emptyMessage() const { return empty_; }
    QToolButton* inspectorToggle() const { return inspectorToggle_; }
    // The open import sheet, if any.
    ShazamImportSheet* importSheet() const { return importSheet_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void renderTable();
    void renderImportSheet();
    void applySelectionFromStore();
    void carryOutScrollRequest();
    void tableSelectionChanged();
    std::optional<HistoryRowAction> rowAction(const ChannelInstance& instance, std::string_view actionID);

    platform::Store<HistoryFeature> store_;
    platform::StoreObservation observation_;
    HistorySidebar* sidebar_;
    HistoryTableView* table_;
    HistoryTableModel* model_;
    QStackedLayout* listStack_;
    QLabel* empty_;
    QLabel* status_;
    HistoryListenDetail* inspector_;
    QToolButton* inspectorToggle_;
    std::unique_ptr<ShazamImportSheet> importSheet_;
    // Set while the window brings the table in line with the store: the table's own signals then
    // are echoes, not the user's.
    bool isApplyingFromStore_ = false;
    std::optional<HistoryScrollIntent> acknowledgedScroll_;
};

} // namespace orvell
