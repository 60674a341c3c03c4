/*
 * Shows the feature's history filters and turns input into actions. The constructor builds the
 * fixed controls and connects them; render copies a state into them and keeps the values it
 * showed, which the click handlers compare against. A filter therefore takes effect by way of an
 * action and a later render, not in the widget itself. The channel boxes are the one part built
 * from the state, and renderInstances rebuilds them when the list of scrobbling instances changes.
 */
#include "ui/history/HistorySidebar.h"

#include "core/database/HistorySourceFilter.h"
#include "core/features/history/HistoryViewText.h"
#include "platform/l10n/Localized.h"
#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/shared/Symbol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace orvell {

namespace {

// The order here is the order in the combo box, and an entry's position is its row: thisWeek is
// row 2. Filling the box, reading a pick and showing the state all use this array, so a new time
// window needs an entry.
constexpr std::array timeWindows{HistoryTimeWindow::allTime,   HistoryTimeWindow::today,
                                 HistoryTimeWindow::thisWeek,  HistoryTimeWindow::lastWeek,
                                 HistoryTimeWindow::thisMonth, HistoryTimeWindow::lastMonth,
                                 HistoryTimeWindow::thisYear};
// Tied to the rows of the source box in the same way as the time windows above.
constexpr std::array sourceFilters{HistorySourceFilter::all, HistorySourceFilter::localOnly,
                                   HistorySourceFilter::shazamOnly};

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

// Adds a bold heading with a layout below it and returns that layout for the section's controls.
// The label belongs to `owner`, while the new layout belongs to `parent`.
QVBoxLayout* section(QVBoxLayout* parent, const QString& heading, QWidget* owner) {
    auto* title = new QLabel(heading, owner);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(6);
    layout->addWidget(title);
    parent->addLayout(layout);
    return layout;
}

template <class Value, std::size_t count>
int indexOf(const std::array<Value, count>& values, Value value) {
    return static_cast<int>(std::ranges::find(values, value) - values.begin());
}

Qt::CheckState checkState(TriState state) {
    switch (state) {
    case TriState::on:
        return Qt::Checked;
    case TriState::mixed:
        return Qt::PartiallyChecked;
    case TriState::off:
        return Qt::Unchecked;
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when TriState gains a new one.
    return Qt::Unchecked;
}

} // namespace

HistorySidebar::HistorySidebar(std::function<void(const HistoryFeature::Action&)> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);

    auto* searchSection = section(
        layout, text("history.sidebar.search.section", "Search", "History sidebar heading."), content);
    search_ = new QLineEdit(content);
    search_->setPlaceholderText(
        text("history.sidebar.search.placeholder", "Title, artist, album", "History sidebar search field."));
    search_->addAction(QIcon(QPixmap::fromImage(plintha::Symbol::render(
                           "magnifyingglass", 32, palette().color(QPalette::PlaceholderText), 1))),
                       QLineEdit::LeadingPosition);
    searchSection->addWidget(search_);

    auto* timeSection =
        section(layout, text("history.sidebar.time.section", "By Time", "History sidebar heading."), content);
    time_ = new QComboBox(content);
    for (const auto window : timeWindows)
        time_->addItem(QString::fromStdString(historyTimeWindowTitle(window)));
    timeSection->addWidget(time_);

    auto* channelSection = section(
        layout, text("history.sidebar.notScrobbled.section", "Not Scrobbled To", "History sidebar heading."),
        content);
    channelSection->setSpacing(4);
    any_ = new QCheckBox(text("history.sidebar.notScrobbled.any", "Any",
                              "History sidebar: ticks or clears every channel below."),
                         content);
    // The third state shows that some, but not all, of the channels are ticked.
    any_->setTristate(true);
    channelSection->addWidget(any_);
    // A container of its own keeps the boxes between "Any" and the next section however often they
    // are rebuilt.
    instances_ = new QWidget(content);
    instancesLayout_ = new QVBoxLayout(instances_);
    instancesLayout_->setContentsMargins(0, 0, 0, 0);
    instancesLayout_->setSpacing(4);
    channelSection->addWidget(instances_);

    auto* sourceSection = section(
        layout, text("history.sidebar.source.section", "Source", "History sidebar heading."), content);
    source_ = new QComboBox(content);
    for (const auto filter : sourceFilters)
        source_->addItem(QString::fromStdString(localizedTitle(filter)));
    sourceSection->addWidget(source_);
    sourceSection->addSpacing(10);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    sourceSection->addWidget(line);
    import_ =
        new QPushButton(text("history.sidebar.shazamImport.action", "Import from Shazam Library",
                             "History sidebar: opens the Shazam library import. Keep \"Shazam\" as it is."),
                        content);
    sourceSection->addWidget(import_);
    sourceSection->addWidget(makeHint(
        platform::localized(
            "history.sidebar.shazamImport.hint",
            "Reads your Shazam library (SongRec's recognition history) and adds anything new to your "
            "Orvell history. Safe to click more than once — duplicates are skipped.",
            "Hint under the History sidebar's Shazam import button."),
        content));
    // Takes up spare height, so the sections stay together at the top of a tall window.
    layout->addStretch(1);
    scroll->setWidget(content);

    // textChanged also fires for setText, so without the flag a text copied in by render would be
    // sent back as if typed.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (!isRendering_) send_(HistoryFeature::SearchInputChanged{value.toStdString()});
    });
    // Picking the option already in force changes nothing, so the list is not read again.
    connect(time_, &QComboBox::activated, this, [this](int index) {
        // Guards the array access below, since a combo box uses -1 for no row.
        if (index < 0 || index >= static_cast<int>(timeWindows.size())) return;
        const auto window = timeWindows[static_cast<std::size_t>(index)];
        if (window != shownTimeWindow_) send_(HistoryFeature::TimeWindowChanged{window});
    });
    connect(source_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(sourceFilters.size())) return;
        const auto filter = sourceFilters[static_cast<std::size_t>(index)];
        if (filter != shownSourceFilter_) send_(HistoryFeature::SourceFilterChanged{filter});
    });
    // The box shows the state's answer, never its own click state.
    connect(any_, &QCheckBox::clicked, this, [this] {
        // Decides from the rendered state, not from the box, which a click has already moved on.
        // With one of three channels ticked the state is mixed, so the click sends true; it sends
        // false only when all are on.
        send_(HistoryFeature::AnyToggleChanged{anyState_ != TriState::on});
        // If the action has already led to a render, anyState_ holds the new answer; if not, the
        // box returns to the old one until the next render.
        any_->setCheckState(checkState(anyState_));
    });
    connect(import_, &QPushButton::clicked, this, [this] { send_(HistoryFeature::ShazamImportRequested{}); });
}

// Relies on listed_ and boxes_ having the same length and order, which renderInstances keeps.
// Returns null for an instance that is not listed.
QCheckBox* HistorySidebar::instanceBox(const ChannelInstanceID& instanceID) const {
    for (std::size_t index = 0; index < listed_.size(); ++index) {
        if (listed_[index].instanceID == instanceID) return boxes_[index];
    }
    return nullptr;
}

// Brings the controls in line with the state. Only the search field needs isRendering_: activated
// and clicked are not emitted for changes made by code.
void HistorySidebar::render(const HistoryFeature::State& state) {
    isRendering_ = true;
    // The debounced text equals what was typed; a text set by other means is copied in.
    if (state.searchText != lastSearchText_) {
        // Compared with the last rendered text, not with the field. If the user has typed "abc"
        // while the state still holds "ab" from before, nothing changed here and the typing is
        // left alone.
        lastSearchText_ = state.searchText;
        // When the field already holds the text, leaving it untouched keeps the cursor and the
        // selection where they are.
        if (search_->text().toStdString() != state.searchText)
            search_->setText(QString::fromStdString(state.searchText));
    }
    // Kept for the activated handlers, which compare a pick with them.
    shownTimeWindow_ = state.timeWindow;
    shownSourceFilter_ = state.sourceFilter;
    if (const auto index = indexOf(timeWindows, state.timeWindow); time_->currentIndex() != index)
        time_->setCurrentIndex(index);
    if (const auto index = indexOf(sourceFilters, state.sourceFilter); source_->currentIndex() != index)
        source_->setCurrentIndex(index);
    renderInstances(state);
    isRendering_ = false;
}

void HistorySidebar::renderInstances(const HistoryFeature::State& state) {
    // Only the scrobbling instances are listed, so a change to another kind of channel leaves the
    // boxes alone.
    const auto listed = historyScrobbleInstances(state.instances);
    // Boxes are rebuilt only for a changed list, so ticking one keeps the widgets and the keyboard
    // focus.
    if (listed != listed_) {
        // Deleting a widget also takes it out of its layout, so instancesLayout_ needs no
        // clearing.
        for (auto* box : boxes_)
            delete box;
        boxes_.clear();
        listed_ = listed;
        for (const auto& instance : listed_) {
            auto* box = new QCheckBox(QString::fromStdString(instance.localizedDisplayName()), instances_);
            // The box remembers its instance by id, not by position. The action only names the
            // instance; whether it ends up ticked is read from the rendered set.
            connect(box, &QCheckBox::clicked, this, [this, box, id = instance.instanceID] {
                send_(HistoryFeature::NotScrobbledToToggled{id});
                box->setChecked(notScrobbledTo_.contains(id));
            });
            instancesLayout_->addWidget(box);
            boxes_.push_back(box);
        }
    }
    // Must be stored before the boxes and "Any" are set, since both are worked out from it.
    notScrobbledTo_ = state.notScrobbledTo;
    for (std::size_t index = 0; index < listed_.size(); ++index)
        boxes_[index]->setChecked(notScrobbledTo_.contains(listed_[index].instanceID));
    // Worked out from the listed instances together with the ticked ones, so it has to follow a
    // rebuild of the list.
    anyState_ = historyAnyState(listed_, notScrobbledTo_);
    any_->setCheckState(checkState(anyState_));
}

} // namespace orvell
