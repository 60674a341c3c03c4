#pragma once

#include "core/features/channelstab/ChannelsTabFeature.h"
#include "core/features/menubar/ChannelHealthServiceClient.h"
#include "core/features/menubar/MusicRecognitionServiceClient.h"
#include "platform/defaults/DefaultsObservation.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/channels/ChannelPane.h"
#include "ui/shared/ConfirmationAlert.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace orvell {

// The window in which the user adds, orders, configures, enables and deletes channel instances:
// a sidebar with the listening switch, the instances with their health and the add and remove
// buttons, and the selected instance's configuration pane. It renders the Channels tab feature
// and sends it the user's gestures.
class ChannelsWindow : public QWidget {
public:
    explicit ChannelsWindow(QWidget* parent = nullptr);
    ~ChannelsWindow() override;

    const ChannelsTabFeature::State& state() const { return store_.state(); }
    void send(const ChannelsTabFeature::Action& action) { store_.send(action); }

    QListWidget* instanceList() const { return list_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    QCheckBox* listeningSwitch() const { return listening_; }
    ChannelPane* pane() const { return pane_.get(); }
    // The open delete alert, if any.
    QMessageBox* deleteAlert() const { return deleteAlert_.alert(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void renderList();
    void renderAddMenu();
    void renderDetail();
    void renderDeleteAlert();
    void renderListening();
    void moveSelectedRow(int offset);

    platform::Store<ChannelsTabFeature> store_;
    platform::StoreObservation observation_;
    MusicRecognitionServiceClient recognition_;
    platform::StoreObservation recognitionObservation_;
    ChannelHealthServiceClient health_;
    platform::StoreObservation healthObservation_;
    platform::DefaultsObservation selectionObservation_;

    QCheckBox* listening_;
    QListWidget* list_;
    QToolButton* add_;
    QToolButton* remove_;
    QToolButton* settings_;
    QLabel* persistenceError_;
    QVBoxLayout* detail_;
    QWidget* placeholder_;
    std::unique_ptr<ChannelPane> pane_;
    std::optional<ChannelType> paneType_;
    plintha::ConfirmationAlert deleteAlert_{this};
    bool isRendering_ = false;
};

} // namespace orvell
