#pragma once

#include "core/features/settings/RecognitionCatalogFeature.h"
#include "platform/store/Store.h"
#include "platform/store/StoreObservation.h"

#include <QGroupBox>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvell {

// "Recognition Catalogue": how many recordings recognition can find, and "Add Music Folder…",
// which adds a folder's music as the catalogue tool does, with progress and a summary.
class RecognitionCatalogSection final : public QGroupBox {
public:
    explicit RecognitionCatalogSection(QWidget* parent = nullptr);

    // Asks the user for a folder; an empty answer adds nothing. The desktop's folder dialog by default.
    void setFolderChooser(std::function<QString(QWidget* parent)> chooseFolder);

    platform::Store<RecognitionCatalogFeature>& store() { return store_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();

    platform::Store<RecognitionCatalogFeature> store_{RecognitionCatalogFeature::State{}};
    platform::StoreObservation observation_;
    std::function<QString(QWidget* parent)> chooseFolder_;
    QLabel* count_;
    QPushButton* add_;
    QProgressBar* progress_;
    QLabel* summary_;
    QLabel* error_;
};

} // namespace orvell
