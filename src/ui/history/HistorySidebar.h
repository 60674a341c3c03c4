#pragma once

#include "core/features/history/HistoryFeature.h"
#include "core/features/history/HistoryViewText.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvell {

// The History window's left column: the search field, the time window, the scrobbling channels a
// listen must not have reached, the source, and the button that opens the Shazam import. It keeps
// only the text being typed; every filter is the feature's.
class HistorySidebar : public QWidget {
public:
    explicit HistorySidebar(std::function<void(const HistoryFeature::Action&)> send,
                            QWidget* parent = nullptr);

    void render(const HistoryFeature::State& state);

    QLineEdit* searchField() const { return search_; }
    QComboBox* timeWindow() const { return time_; }
    QComboBox* source() const { return source_; }
    QCheckBox* anyBox() const { return any_; }
    // The box of an instance under "Not Scrobbled To", if listed.
    QCheckBox* instanceBox(const ChannelInstanceID& instanceID) const;
    QPushButton* importButton() const { return import_; }

private:
    void renderInstances(const HistoryFeature::State& state);

    std::function<void(const HistoryFeature::Action&)> send_;
    QLineEdit* search_;
    QComboBox* time_;
    QCheckBox* any_;
    QWidget* instances_;
    QVBoxLayout* instancesLayout_;
    QComboBox* source_;
    QPushButton* import_;
    std::vector<ChannelInstance> listed_;
    std::vector<QCheckBox*> boxes_;
    // As last rendered: a click acts on what the user saw, and the boxes return to it.
    std::set<ChannelInstanceID> notScrobbledTo_;
    TriState anyState_ = TriState::off;
    std::string lastSearchText_;
    HistoryTimeWindow shownTimeWindow_ = HistoryTimeWindow::allTime;
    HistorySourceFilter shownSourceFilter_ = HistorySourceFilter::all;
    bool isRendering_ = false;
};

} // namespace orvell
