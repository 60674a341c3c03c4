#pragma once

#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"
#include "ui/shared/ProgressButton.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace orvell {

class TemplateEditorView;

// The window in which the user writes a post about one track: the template in the template
// editor, for ActivityPub the visibility, a preview card, the failure of the last try, Cancel
// (Escape) and Post (Ctrl+Return). It closes when its feature says so, and calls `onClosed` once
// when it has closed, however that happened.
template <class Feature>
class PostDialog final : public QWidget {
public:
    using State = typename Feature::State;

    PostDialog(State initialState, std::function<void()> onClosed, Feature feature = Feature{});
    ~PostDialog() override;

    platform::Store<Feature>& store() { return store_; }
    TemplateEditorView& editor() const { return *editor_; }
    QPushButton& postButton() const { return *post_; }
    QLabel& errorLabel() const { return *error_; }
    QLabel& previewLabel() const { return *preview_; }
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    void fitToContent();

    platform::Store<Feature> store_;
    TemplateEditorView* editor_;
    QComboBox* visibility_ = nullptr;
    QLabel* preview_;
    QLabel* error_;
    plintha::ProgressButton* post_;
    std::function<void()> onClosed_;
    std::optional<platform::StoreObservation> observation_;
};

} // namespace orvell
