/*
 * Builds a fixed-size window with a channel list on the left and, on the right, the pane of the
 * selected channel or a placeholder. Widget handlers send actions to the store, and the store's
 * observer calls render(), which redraws the list, add menu, detail area, delete alert and
 * listening switch. The recognition and health services have observers of their own that redraw
 * just the switch or the list. The selection can also come in through a shared value. Store
 * changes thus reach the widgets through the render methods, while isRendering_ keeps list changes
 * made there from being sent back as user input.
 */
#include "ui/channels/ChannelsWindow.h"

#include "core/features/menubar/ChannelsWindowOpenerClient.h"
#include "platform/defaults/SharedValuesKey.h"
#include "ui/channelpanes/ChannelPaneFrame.h"
#include "ui/channels/PaneText.h"
#include "ui/shared/Symbol.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

namespace {

// Each row carries its instance's raw ID under this role. The selection handler reads it back, so
// renderList() must rewrite it whenever a row is reused for another instance.
constexpr int instanceIDRole = Qt::UserRole;

// Broken wins over enabled: a channel that is both broken and disabled still gets the orange
// warning symbol.
QIcon rowIcon(bool isBroken, bool isEnabled, const QPalette& palette) {
    const auto name = isBroken    ? "exclamationmark.circle.fill"
                      : isEnabled ? "checkmark.circle.fill"
                                  : "circle";
    const QColor color = isBroken ? QColor("orange") : palette.color(QPalette::PlaceholderText);
    return QIcon(QPixmap::fromImage(plintha::Symbol::render(name, 32, color)));
}

// The channel type goes on a second line only when displayNameKind() yields nothing; otherwise the
// name stands alone.
QString rowText(const ChannelInstance& instance) {
    auto text = QString::fromStdString(instance.localizedDisplayName());
    if (!instance.displayNameKind())
        text += "\n" + QString::fromStdString(localizedLabel(instance.channelType));
    return text;
}

// The button shows only a symbol, so the name given here serves both as tooltip and as the text
// for screen readers. The symbol's colour is read from the parent's palette once, when the button
// is made.
QToolButton* barButton(const QString& symbol, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(QPixmap::fromImage(
        plintha::Symbol::render(symbol, 48, parent->palette().color(QPalette::ButtonText)))));
    button->setFixedSize(24, 24);
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

ChannelsWindow::ChannelsWindow(QWidget* parent)
    : QWidget(parent), store_(ChannelsTabFeature::initialState()),
      recognition_(platform::dependency<MusicRecognitionServiceClientKey>()),
      health_(platform::dependency<ChannelHealthServiceClientKey>()) {
    setWindowTitle(paneText("channel.window.title", "Channels", "Title of the Channels window."));
    setFixedSize(650, 600);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* sidebar = new QWidget(this);
    // With no margins or spacing in the outer layout, 650 - 220 leaves 430 pixels for the detail
    // area.
    sidebar->setFixedWidth(220);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(8, 8, 8, 0);
    // The switch's text wraps in the narrow sidebar, so it sits in a label beside the box.
    const auto listeningText =
        paneText("channel.channelList.recognition.title", "Listen and recognize tracks around you",
                 "Main toggle at the top of the Channels sidebar. Starts or stops local music "
                 "recognition.");
    auto* listeningRow = new QHBoxLayout;
    listening_ = new QCheckBox(sidebar);
    listening_->setAccessibleName(listeningText);
    auto* listeningLabel = new QLabel(listeningText, sidebar);
    listeningLabel->setWordWrap(true);
    listeningLabel->setBuddy(listening_);
    listeningRow->addWidget(listening_, 0, Qt::AlignTop);
    listeningRow->addWidget(listeningLabel, 1);
    sidebarLayout->addLayout(listeningRow);

    list_ = new QListWidget(sidebar);
    // A drag moves the rows inside the list widget first; the rowsMoved handler below then passes
    // the new order to the store.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setIconSize(QSize(16, 16));
    list_->setAccessibleName(paneText("channel.channelList.accessibleName", "Channels",
                                      "Accessible name of the list of channels."));
    sidebarLayout->addWidget(list_, 1);

    auto* barDivider = new QFrame(sidebar);
    barDivider->setFrameShape(QFrame::HLine);
    barDivider->setFrameShadow(QFrame::Sunken);
    sidebarLayout->addWidget(barDivider);
    auto* bar = new QWidget(sidebar);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 8);
    add_ = barButton(
        "plus",
        paneText("channel.channelList.add", "Add a new channel",
                 "Accessibility label for the Channels sidebar button that opens the add-channel menu."),
        bar);
    // A press opens the menu at once, so this button needs no clicked handler. The menu is made
    // once here and refilled by renderAddMenu().
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setMenu(new QMenu(add_));
    remove_ = barButton("minus",
                        paneText("channel.channelList.remove", "Remove selected channel",
                                 "Accessibility label for the Channels sidebar button that removes the "
                                 "selected channel."),
                        bar);
    settings_ =
        barButton("gear",
                  paneText("channel.channelList.openSettings", "Open Settings",
                           "Accessibility label for the Channels sidebar button that opens app settings."),
                  bar);
    barLayout->addWidget(add_);
    auto* buttonDivider = new QFrame(bar);
    buttonDivider->setFrameShape(QFrame::VLine);
    buttonDivider->setFrameShadow(QFrame::Sunken);
    buttonDivider->setFixedHeight(14);
    barLayout->addWidget(buttonDivider);
    barLayout->addWidget(remove_);
    barLayout->addStretch(1);
    barLayout->addWidget(settings_);
    sidebarLayout->addWidget(bar);
    layout->addWidget(sidebar);

    auto* detail = new QWidget(this);
    // This layout keeps the hint and the error label at the top; below them renderDetail() shows
    // either the placeholder or a channel pane.
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    detail_->setSpacing(16);
    auto* recognitionHint = makeHint(
        platform::localized(
            "channel.channelList.recognition.description",
            "Orvell identifies music playing around you — streaming, vinyl, videos, radio, whatever! — by "
            "comparing it with the songs in your recognition catalogue, and lists recognized tracks in its "
            "menu. Configure channels below to post the tracks to "
            "Last.fm, "
            "ListenBrainz, and more. [Learn more…]({0}/orvell/basics/)\n\n**No audio leaves your computer!** "
            "Only a "
            "tiny \"digital fingerprint\" is created, which can't be reversed into audio.",
            "Help text above the Channels sidebar explaining local music recognition. Preserve the Markdown "
            "documentation URL and emphasis.",
            std::string(documentationOrigin)),
        detail);
    recognitionHint->setContentsMargins(16, 12, 16, 0);
    detail_->addWidget(recognitionHint);
    persistenceError_ = makeErrorLabel(detail);
    persistenceError_->setContentsMargins(20, 0, 20, 0);
    detail_->addWidget(persistenceError_);

    placeholder_ = new QWidget(detail);
    auto* placeholderLayout = new QVBoxLayout(placeholder_);
    placeholderLayout->addStretch(1);
    auto* placeholderSymbol = new QLabel(placeholder_);
    placeholderSymbol->setPixmap(QPixmap::fromImage(
        plintha::Symbol::render("square.and.arrow.up.badge.checkmark", 48,
                                palette().color(QPalette::PlaceholderText), devicePixelRatioF())));
    placeholderSymbol->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(placeholderSymbol);
    auto* placeholderTitle =
        new QLabel(paneText("channel.channelList.emptyState.title", "Configure Your Channels",
                            "Title of the Channels window empty state when no channel is selected."),
                   placeholder_);
    QFont titleFont = placeholderTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    placeholderTitle->setFont(titleFont);
    placeholderTitle->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(placeholderTitle);
    auto* placeholderText = new QLabel(placeholder_);
    // In Markdown the two spaces before the line break in the text below force a new line; without
    // them the link would run on in the same paragraph line.
    placeholderText->setTextFormat(Qt::MarkdownText);
    placeholderText->setOpenExternalLinks(true);
    placeholderText->setAlignment(Qt::AlignCenter);
    placeholderText->setText(QString::fromStdString(platform::localized(
        "channel.channelList.emptyState.description",
        "Pick a channel from the sidebar to configure it.  \n[Learn more…]({}/orvell/channels-window/)",
        "Description of the Channels window empty state. Direct the user to select a sidebar channel; "
        "preserve the "
        "Markdown documentation link and URL.",
        std::string(documentationOrigin))));
    placeholderLayout->addWidget(placeholderText);
    // The stretches of 1 above and 2 below put the content a little above the middle: of 300 spare
    // pixels, 100 go above and 200 below.
    placeholderLayout->addStretch(2);
    detail_->addWidget(placeholder_, 1);
    layout->addWidget(detail, 1);

    // The box has already flipped when clicked() arrives. Reading the status back afterwards makes
    // it show what the service reports, even if the start or stop did not take effect.
    connect(listening_, &QCheckBox::clicked, this, [this](bool isOn) {
        if (isOn) {
            recognition_.start();
        } else {
            recognition_.stop();
        }
        renderListening();
    });
    // A null item means that no row is current, which is sent as an empty selection. The
    // comparison at the end skips a Select for the selection the store already has.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (isRendering_) return;
        std::optional<ChannelInstanceID> selection;
        if (item != nullptr)
            selection = ChannelInstanceID{item->data(instanceIDRole).toString().toStdString()};
        if (selection != store_.state().selection) store_.send(ChannelsTabFeature::Select{selection});
    });
    // start and end are inclusive, and row is the destination counted before the move. Dragging
    // row 0 to just below row 2 gives start 0, end 0 and row 3, so the store receives Reorder with
    // sources {0} and destination 3.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                if (isRendering_) return;
                std::vector<int> sources;
                for (int index = start; index <= end; ++index)
                    sources.push_back(index);
                store_.send(ChannelsTabFeature::Reorder{sources, row});
            });
    // Drag and drop has a keyboard way too.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), list_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { moveSelectedRow(-1); });
    // WidgetShortcut limits these keys to the time when the list itself has focus, so they do
    // nothing while the user is in the detail pane.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), list_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { moveSelectedRow(1); });
    // This only asks for the deletion. The channel is confirmed for removal in the alert that
    // renderDeleteAlert() opens once deleteConfirmation is set.
    connect(remove_, &QToolButton::clicked, this,
            [this] { store_.send(ChannelsTabFeature::RequestDelete{}); });
    connect(settings_, &QToolButton::clicked, this,
            [] { platform::dependency<ChannelsWindowOpenerClientKey>().showSettings(); });

    // The observers are registered after the widgets exist, because their callbacks touch them.
    observation_ = store_.observe([this] { render(); });
    recognitionObservation_ = recognition_.observe([this] { renderListening(); });
    healthObservation_ = health_.observe([this] { renderList(); });
    // Changes arrive queued; the value they carried may be stale by then, so the current one counts.
    const auto shared = platform::dependency<platform::SharedValuesKey>();
    // When the key holds no string, the selection is cleared. A value equal to the store's
    // selection sends nothing, which stops a change from going round in circles.
    selectionObservation_ = shared->observe(
        ChannelsTabFeature::selectionKey, [this, shared](const std::optional<platform::SharedValue>&) {
            std::optional<ChannelInstanceID> selection;
            if (auto raw = shared->stringValue(ChannelsTabFeature::selectionKey))
                selection = ChannelInstanceID{std::move(*raw)};
            if (selection != store_.state().selection) store_.send(ChannelsTabFeature::Select{selection});
        });
    // Draws the initial state without waiting for a first change.
    render();
}

ChannelsWindow::~ChannelsWindow() = default;

// Qt delivers show events each time the window is shown, including when the window system restores
// it, so OnAppear can be sent more than once in the window's life. The visibility flag is set
// before the store handles it.
void ChannelsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::dependency<platform::SharedValuesKey>()->set("isChannelsWindowVisible", true);
    store_.send(ChannelsTabFeature::OnAppear{});
}

void ChannelsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    platform::dependency<platform::SharedValuesKey>()->set("isChannelsWindowVisible", false);
}

void ChannelsWindow::render() {
    renderList();
    renderAddMenu();
    renderDetail();
    renderDeleteAlert();
    renderListening();
}

// setChecked() can emit toggled() but never clicked(), so updating the box here does not start or
// stop the service again.
void ChannelsWindow::renderListening() {
    listening_->setChecked(recognition_.status().isListening);
}

// Matches rows to instances by position, which covers adding, deleting and reordering alike. With
// 5 rows and 3 instances, rows 4 and 3 are deleted and rows 0 to 2 are rewritten; with 3 rows and
// 4 instances, a fourth row is appended.
void ChannelsWindow::renderList() {
    const auto& state = store_.state();
    // takeItem() and setCurrentItem() can both emit currentItemChanged. Without this flag the
    // handler would send a Select based on half-updated rows, while this loop is still reading the
    // state.
    isRendering_ = true;
    const auto broken = health_.brokenInstances();
    // The rows are updated in place, so the list keeps its scroll position, focus and any drag.
    const auto rows = static_cast<int>(state.instances.size());
    while (list_->count() > rows)
        delete list_->takeItem(list_->count() - 1);
    for (int row = 0; row < rows; ++row) {
        const auto& instance = state.instances[static_cast<std::size_t>(row)];
        auto* item = list_->item(row);
        // An item constructed with the list as parent is appended to it. Since all earlier rows
        // exist by now, it lands exactly at index row.
        if (item == nullptr) item = new QListWidgetItem(list_);
        item->setIcon(rowIcon(broken.contains(instance.instanceID), instance.isEnabled, palette()));
        const auto text = rowText(instance);
        if (item->text() != text) item->setText(text);
        item->setData(instanceIDRole, QString::fromStdString(instance.instanceID.rawValue));
        // Screen readers get the name alone, without the type line that rowText() may add.
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(instance.localizedDisplayName()));
        // The current row is a position and does not follow an instance. If the selected instance
        // moves from row 1 to row 0, its ID is now written to row 0, and the highlight has to be
        // moved there.
        if (state.selection == instance.instanceID && list_->currentItem() != item)
            list_->setCurrentItem(item);
    }
    // Without this, a row reused for another instance would stay highlighted after the selected
    // one is gone.
    if (!state.selectedInstance()) list_->setCurrentItem(nullptr);
    isRendering_ = false;
    remove_->setEnabled(state.selection.has_value());
}

// The offered types depend on the instances that exist, so the menu is rebuilt on every render.
// clear() also deletes the old actions that the menu owns, and their connections go with them.
void ChannelsWindow::renderAddMenu() {
    auto* menu = add_->menu();
    menu->clear();
    for (const auto type : ChannelsTabFeature::addableChannelTypes(store_.state().instances)) {
        auto* action = menu->addAction(QString::fromStdString(localizedLabel(type)));
        action->setData(QString::fromStdString(std::string(rawValue(type))));
        // The type is captured by value because the loop variable is gone by the time the action
        // is triggered.
        connect(action, &QAction::triggered, this,
                [this, type] { store_.send(ChannelsTabFeature::AddInstance{type}); });
    }
}

void ChannelsWindow::renderDetail() {
    const auto& state = store_.state();
    // Done before the early return below, so the error is up to date even when no channel is
    // selected.
    showError(persistenceError_, state.persistenceError);
    const auto* selected = state.selectedInstance();
    if (selected == nullptr) {
        // Pane and type must be reset together. If paneType_ kept its value, selecting a channel
        // of the same type next would skip building a pane and call present() on a null pointer.
        pane_.reset();
        paneType_.reset();
        placeholder_->show();
        return;
    }
    placeholder_->hide();
    // The pane is replaced only when the type changes. Going from one channel to another of the
    // same type keeps the pane, and present() alone hands it the new instance. An empty paneType_
    // differs from every type, so the first selection always builds a pane.
    if (paneType_ != selected->channelType) {
        pane_ = makeChannelPane(selected->channelType,
                                [this](const ChannelsTabFeature::Action& action) { store_.send(action); });
        paneType_ = selected->channelType;
        detail_->addWidget(pane_.get(), 1);
        pane_->show();
    }
    pane_->present(*selected, state);
}

// Opens or closes the alert to match deleteConfirmation. It runs on every render, and when begin()
// returns null it leaves before any text, button or connection is added.
void ChannelsWindow::renderDeleteAlert() {
    const auto& pending = store_.state().deleteConfirmation;
    if (!pending) {
        deleteAlert_.close();
        return;
    }
    auto* alert = deleteAlert_.begin();
    if (alert == nullptr) return;
    alert->setText(QString::fromStdString(platform::localized(
        "channel.channelList.deleteConfirmation.title", "Delete {}?",
        "Confirmation title before deleting a channel from the Channels sidebar. Generated channel names are "
        "localized for display; user-entered custom names remain verbatim.",
        pending->localizedDisplayName())));
    alert->setInformativeText(paneText(
        "channel.channelList.removeConfirmation.message", "This will remove the channel from your sidebar.",
        "Explanatory text in the Channels sidebar deletion confirmation alert."));
    auto* remove = alert->addButton(
        paneText(
            "channel.channelList.delete", "Delete",
            "Destructive button in the Channels sidebar confirmation alert. Deletes the selected channel but "
            "keeps its local data."),
        QMessageBox::DestructiveRole);
    auto* removeWithData = alert->addButton(
        paneText(
            "channel.channelList.deleteAndRemoveData", "Delete and Remove All Local Data",
            "Destructive button in the Channels sidebar confirmation alert. Deletes the selected channel and "
            "all associated local data."),
        QMessageBox::DestructiveRole);
    auto* cancel =
        alert->addButton(paneText("channel.channelList.cancel", "Cancel",
                                  "Cancel button in the Channels sidebar deletion confirmation alert."),
                         QMessageBox::RejectRole);
    // Escape and Enter both lead to Cancel by default, so deleting takes a deliberate choice of
    // one of the other buttons.
    alert->setEscapeButton(cancel);
    alert->setDefaultButton(cancel);
    // The button's action reaches the store before the dismissal's cancel.
    connect(alert, &QMessageBox::buttonClicked, this,
            [this, remove, removeWithData](QAbstractButton* button) {
                if (button == remove) store_.send(ChannelsTabFeature::ConfirmDelete{false});
                if (button == removeWithData) store_.send(ChannelsTabFeature::ConfirmDelete{true});
            });
    // Covers Cancel, Escape and closing the alert: the deletion is still pending, so it is
    // cancelled. If a confirmation has already cleared it, or the alert closes because it was
    // cleared elsewhere, nothing is sent.
    connect(alert, &QMessageBox::finished, this, [this] {
        if (store_.state().deleteConfirmation) store_.send(ChannelsTabFeature::CancelDelete{});
    });
    // open() returns at once instead of waiting for an answer, so the result arrives through the
    // two connections above.
    alert->open();
}

// Sends the move to the store without touching the rows; renderList() shows the result. With no
// current row, or at either end of the list, nothing happens. In a list of three, moving row 1
// down sends destination 3 and moving it up sends 0.
void ChannelsWindow::moveSelectedRow(int offset) {
    const int row = list_->currentRow();
    const int count = list_->count();
    if (row < 0 || row + offset < 0 || row + offset >= count) return;
    // Destinations count in positions before the move: one further down past the moved row itself.
    store_.send(ChannelsTabFeature::Reorder{{row}, offset > 0 ? row + 2 : row - 1});
}

} // namespace orvell
