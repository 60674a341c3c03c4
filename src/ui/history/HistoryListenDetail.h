#pragma once

#include "core/features/history/HistoryFeature.h"
#include "ui/history/HistoryChannelRow.h"
#include "ui/shared/ConfirmationAlert.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPaintEvent;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvell {

class ArtworkLoader;
class HistoryArtworkView;

// The History window's right column: the inspected listen with its artwork and like button, its
// details, one row per channel instance with that instance's state and actions, and the delete
// button with its confirmation; a message while no listen is inspected. The listen's artwork also
// lies blurred behind the whole column. Artwork comes through `artwork` (none without one); what
// the column waits for is cancelled when it shows another listen or goes.
class HistoryListenDetail : public QWidget {
public:
    using RowActionProvider = std::function<std::optional<HistoryRowAction>(const ChannelInstance&)>;

    HistoryListenDetail(std::function<void(const HistoryFeature::Action&)> send, RowActionProvider openTrack,
                        RowActionProvider postNow, ArtworkLoader* artwork, QWidget* parent = nullptr);

    void render(const HistoryFeature::State& state);

    QToolButton* likeButton() const { return like_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* emptyMessage() const { return empty_; }
    QMessageBox* deleteAlert() const { return deleteAlert_.alert(); }
    QWidget* channelSection() const { return channels_; }
    HistoryArtworkView* artworkView() const { return artworkView_; }
    // The blurred artwork behind the column as last painted; null without artwork.
    const QImage& backdrop() const { return backdrop_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        std::optional<HistoryListenRow> row;
        bool hasContext = false;
        std::vector<ChannelInstance> instances;
        std::map<PerRowKey, std::string> publishErrors;
        std::set<PerRowKey> inFlightPublishes;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void renderListen(const HistoryListenRow& row, const HistoryFeature::State& state);
    void renderChannels(const HistoryListenRow& row, const HistoryFeature::State& state);
    void renderDeleteAlert(const std::optional<platform::UUID>& pending);
    void requestArtwork(const std::optional<std::string>& url);
    void showArtwork(const QPixmap& artwork);

    std::function<void(const HistoryFeature::Action&)> send_;
    RowActionProvider openTrack_;
    RowActionProvider postNow_;
    std::optional<Shown> shown_;
    ArtworkLoader* artworkLoader_;
    std::optional<std::string> artworkURL_;
    QImage backdrop_;

    QStackedLayout* stack_;
    QLabel* empty_;
    QScrollArea* scroll_;
    HistoryArtworkView* artworkView_;
    QToolButton* like_;
    QLabel* title_;
    QLabel* artist_;
    QLabel* albumAndYear_;
    QLabel* heardAt_;
    QLabel* plays_;
    QWidget* channels_;
    QVBoxLayout* channelsLayout_;
    QLabel* attribution_;
    QPushButton* delete_;
    plintha::ConfirmationAlert deleteAlert_{this};
};

} // namespace orvell
