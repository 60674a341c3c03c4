#pragma once

#include "core/features/history/ShazamImportFeature.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace orvell {

// The Shazam library import over the History window: the two import settings with Cancel and
// Start Import, the progress with Cancel, then the summary with Close, or the failure with Close
// and Retry. It draws the phase it is given and sends the user's choices; Escape is the pane's
// cancel or close.
class ShazamImportSheet : public QDialog {
public:
    explicit ShazamImportSheet(std::function<void(const ShazamImportFeature::Action&)> send,
                               QWidget* parent = nullptr);

    void render(const ShazamImportFeature::State& state);

    QCheckBox* scrobbleSwitch() const { return scrobble_; }
    QCheckBox* mirrorSwitch() const { return mirror_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QLabel* resultTitle() const { return resultTitle_; }
    QLabel* resultText() const { return resultText_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* closeButton() const { return close_; }

    void reject() override;

private:
    std::function<void(const ShazamImportFeature::Action&)> send_;
    std::optional<ShazamImportFeature::Phase> phase_;
    QStackedWidget* panes_;
    QCheckBox* scrobble_;
    QCheckBox* mirror_;
    QPushButton* start_;
    QProgressBar* progress_;
    QLabel* progressLabel_;
    QLabel* resultTitle_;
    QLabel* resultText_;
    QPushButton* close_;
    QPushButton* retry_;
};

} // namespace orvell
