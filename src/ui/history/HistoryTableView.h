#pragma once

#include "core/features/history/HistoryFeature.h"

#include <QTableView>

namespace orvell {

// The History table. It tells a selection made with the mouse from one made with the keys, so the
// feature can settle keyboard runs before it loads the inspector.
class HistoryTableView : public QTableView {
public:
    explicit HistoryTableView(QWidget* parent = nullptr);

    // What caused the selection change being reported now.
    HistoryFeature::SelectionSource inputSource() const { return source_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HistoryFeature::SelectionSource source_ = HistoryFeature::SelectionSource::programmatic;
};

} // namespace orvell
