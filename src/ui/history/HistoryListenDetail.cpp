/*
 * Builds the column's widgets once, then fills them from the feature's state each time render is
 * called. render handles the delete alert first, then shows either the message page or the listen
 * page, and skips the listen page when nothing it draws from has changed. Clicks go out as actions
 * through send_, and the result comes back with a later render. Artwork arrives between renders:
 * requestArtwork asks for it, and showArtwork hands it to the view and drops the cached backdrop
 * that paintEvent draws behind the column.
 */
#include "ui/history/HistoryListenDetail.h"
#include "platform/l10n/DateFormatting.h"
#include "ui/shared/PlainTextLabel.h"

#include "core/features/history/HistoryViewText.h"
#include "platform/l10n/Localized.h"
#include "ui/history/HeardAtText.h"
#include "ui/history/HistoryArtworkView.h"
#include "ui/shared/ArtworkLoader.h"
#include "ui/shared/Symbol.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace orvell {

namespace {

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

QLabel* centredLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* secondary(QLabel* label) {
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The skeleton names only the wanted parts of the date; their order and separators come from the
// locale, and j picks its 12-hour or 24-hour clock.
QString longDateTime(platform::Date date) {
    return QString::fromStdString(platform::formatDateSkeleton(date, "dMMMMyjmm"));
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

HistoryListenDetail::HistoryListenDetail(std::function<void(const HistoryFeature::Action&)> send,
                                         RowActionProvider openTrack, RowActionProvider postNow,
                                         ArtworkLoader* artwork, QWidget* parent)
    : QWidget(parent), send_(std::move(send)), openTrack_(std::move(openTrack)), postNow_(std::move(postNow)),
      artworkLoader_(artwork) {
    stack_ = new QStackedLayout(this);
    // Added to the stack first, so the message is page 0 and the listen page, added last, is page
    // 1. render and paintEvent rely on these numbers.
    empty_ = secondary(centredLabel(this));
    QFont emptyFont = empty_->font();
    emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.3);
    empty_->setFont(emptyFont);
    stack_->addWidget(empty_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll_);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    artworkView_ = new HistoryArtworkView(content);
    like_ = new QToolButton;
    like_->setAutoRaise(true);
    like_->setFocusPolicy(Qt::StrongFocus);
    like_->setFixedSize(40, 40);
    like_->setIconSize(QSize(22, 22));
    // The radius is half of the fixed 40 pixel side, which makes the dark backing a circle. A
    // change of size needs a change here too.
    like_->setStyleSheet("QToolButton { background: rgba(0, 0, 0, 90); border-radius: 20px; }");
    artworkView_->setCornerWidget(like_);
    // The action carries no listen id, so the feature applies it to its own selection.
    connect(like_, &QToolButton::clicked, this, [this] { send_(HistoryFeature::ToggleLikeForSelection{}); });
    layout->addWidget(artworkView_);

    title_ = centredLabel(content);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title_->setFont(titleFont);
    artist_ = secondary(centredLabel(content));
    albumAndYear_ = secondary(centredLabel(content));
    heardAt_ = secondary(centredLabel(content));
    plays_ = secondary(centredLabel(content));
    for (auto* label : {title_, artist_, albumAndYear_, heardAt_, plays_})
        layout->addWidget(label);
    layout->addWidget(divider(content));

    // The channel rows have a container of their own, so renderChannels can empty and refill it
    // without moving the delete button or the labels around it.
    channels_ = new QWidget(content);
    channelsLayout_ = new QVBoxLayout(channels_);
    channelsLayout_->setContentsMargins(0, 0, 0, 0);
    channelsLayout_->setSpacing(6);
    layout->addWidget(channels_);
    layout->addStretch(1);
    layout->addSpacing(8);

    delete_ = new QPushButton(text("history.inspector.delete.action", "Delete listen…",
                                   "History inspector: the button that deletes the shown listen."),
                              content);
    // Only asks for the deletion; the confirmation opens when a rendered state carries a
    // pendingDeleteID. The check covers the time before the first render and the message page,
    // where there is no row.
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (shown_ && shown_->row) send_(HistoryFeature::DeleteListenRequested{shown_->row->id});
    });
    layout->addWidget(delete_);
    scroll_->setWidget(content);
    // The backdrop shows through the scroll area, which would fill its content.
    scroll_->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches this on for its widget, so it has to be switched off after
    // that call.
    content->setAutoFillBackground(false);

    // The attribution sits below the scroll area instead of inside it, so it stays in view while
    // the details scroll. The stretch of 1 gives the scroll area the remaining height.
    auto* listen = new QWidget(this);
    auto* listenLayout = new QVBoxLayout(listen);
    listenLayout->setContentsMargins(0, 0, 0, 0);
    listenLayout->setSpacing(0);
    listenLayout->addWidget(scroll_, 1);
    attribution_ = secondary(centredLabel(listen));
    attribution_->setContentsMargins(16, 0, 16, 16);
    listenLayout->addWidget(attribution_);
    stack_->addWidget(listen);
}

// Expects the complete state, not a change to it. The alert comes before the early returns below,
// so it opens and closes even when the selection is empty or the listen page is unchanged.
void HistoryListenDetail::render(const HistoryFeature::State& state) {
    renderDeleteAlert(state.pendingDeleteID);
    Shown shown{.row = state.selectedListenRow,
                .hasContext = state.selectedTrackContext.has_value(),
                .instances = state.instances,
                .publishErrors = state.publishErrors,
                .inFlightPublishes = state.inFlightPublishes};
    if (!state.selectedListenRow) {
        // Forgets the artwork as well, so a late answer for the last listen is not shown and
        // selecting that listen again loads it anew.
        requestArtwork(std::nullopt);
        // Set on each render without a comparison, because the text is derived from the whole
        // state and not only from the fields of Shown.
        empty_->setText(QString::fromStdString(historyInspectorEmptyText(state)));
        stack_->setCurrentIndex(0);
        // Storing the empty row makes the comparison below fail when the same listen is selected
        // again, which is what switches the stack back to page 1.
        shown_ = std::move(shown);
        return;
    }
    // Skipping equal states keeps the channel rows, and with them focus and hover, from being
    // rebuilt for unrelated changes. Whatever the listen page reads from the state must therefore
    // have a field in Shown, or its changes stop here.
    if (shown_ == shown) return;
    shown_ = std::move(shown);
    renderListen(*state.selectedListenRow, state);
    renderChannels(*state.selectedListenRow, state);
    stack_->setCurrentIndex(1);
}

void HistoryListenDetail::renderListen(const HistoryListenRow& row, const HistoryFeature::State& state) {
    requestArtwork(row.artworkURL);
    const auto liked = row.isLiked;
    like_->setIcon(QIcon(QPixmap::fromImage(plintha::Symbol::render(
        liked ? "heart.fill" : "heart", 44, liked ? QColor(Qt::red) : QColor(Qt::white)))));
    like_->setAccessibleName(liked ? text("history.inspector.like.action.unlike", "Unlike track",
                                          "History inspector: the filled heart.")
                                   : text("history.inspector.like.action.like", "Like track",
                                          "History inspector: the outlined heart."));
    like_->setToolTip(like_->accessibleName());
    // Shown keeps just this presence as hasContext, so a context that arrives after the row still
    // leads to a new render and enables the button.
    like_->setEnabled(state.selectedTrackContext.has_value());

    title_->setText(QString::fromStdString(row.title));
    title_->setToolTip(plintha::plainTextToolTip(title_->text()));
    artist_->setText(QString::fromStdString(row.artist));
    artist_->setToolTip(plintha::plainTextToolTip(artist_->text()));
    const auto albumAndYear = historyAlbumAndYearText(row);
    // Hidden instead of left blank, since a layout gives a hidden label no space or spacing.
    albumAndYear_->setVisible(albumAndYear.has_value());
    albumAndYear_->setText(QString::fromStdString(albumAndYear.value_or("")));
    const bool imported = row.source == ListenSource::shazamLibraryImport;
    // The time belongs to one of two places by source: here for a local recognition, under the
    // attribution for a Shazam import.
    heardAt_->setVisible(row.source == ListenSource::localRecognition);
    heardAt_->setText(longDateTime(row.heardAt));
    plays_->setText(QString::fromStdString(historyPlayCountText(row.playCount)));
    // An imported listen's time is shown once, under the attribution.
    attribution_->setVisible(imported);
    attribution_->setText(text("history.inspector.shazamImport.attribution",
                               "Imported from Shazam Library on",
                               "History inspector: above the time of a listen imported from Shazam. Keep "
                               "\"Shazam\" as it is.") +
                          "\n" + longDateTime(row.heardAt));
}

// Records the wanted URL and clears the old picture before anything is loaded, so one listen's
// artwork never stands beside another's title. Without a loader or a URL the view stays empty.
void HistoryListenDetail::requestArtwork(const std::optional<std::string>& url) {
    // A render for the same artwork, such as after a publish error, keeps the picture without
    // flicker or a second load.
    if (url == artworkURL_) return;
    artworkURL_ = url;
    showArtwork({});
    if (artworkLoader_ == nullptr) return;
    // Ends the wait for the previous listen's artwork before a new one starts; `this` identifies
    // the column to the loader.
    artworkLoader_->cancel(this);
    if (!url) return;
    artworkLoader_->load(QString::fromStdString(*url), this, [this, asked = *url](const QIcon& artwork) {
        // Guards against a late answer: if the column moved from A to B, artworkURL_ holds B while
        // `asked` is still A, and A's picture is dropped.
        if (artworkURL_ != asked) return;
        const auto sizes = artwork.availableSizes();
        // An icon without sizes holds no picture, so the cleared view from above remains.
        if (!sizes.isEmpty()) showArtwork(artwork.pixmap(sizes.front()));
    });
}

void HistoryListenDetail::showArtwork(const QPixmap& artwork) {
    artworkView_->setArtwork(artwork);
    // A null image has a size of 0 by 0, which differs from the column's size, so the next paint
    // builds the backdrop from the new artwork.
    backdrop_ = {};
    update();
}

// Draws beneath the child widgets, which Qt paints after their parent. Nothing is drawn without
// artwork or on the message page.
void HistoryListenDetail::paintEvent(QPaintEvent*) {
    const auto& artwork = artworkView_->artwork();
    if (artwork.isNull() || stack_->currentIndex() == 0) return;
    // Built when painting needs it and kept until the column's size or the artwork changes, so
    // ordinary repaints don't repeat the work.
    if (backdrop_.size() != size()) backdrop_ = historyArtworkBackdrop(artwork, size());
    QPainter painter(this);
    painter.setOpacity(0.15);
    painter.drawImage(rect(), backdrop_);
}

// Rebuilds all rows instead of updating them; render calls it only when something in Shown has
// changed.
void HistoryListenDetail::renderChannels(const HistoryListenRow& row, const HistoryFeature::State& state) {
    // takeAt hands over the layout item, and deleting an item does not delete its widget, so both
    // are deleted.
    while (auto* item = channelsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Each provider answer is taken once and kept here, so the grouping below and the row's button
    // work from the same result.
    std::map<ChannelInstanceID, HistoryRowAction> openTracks;
    for (const auto& instance : state.instances) {
        // Disabled instances and these four channel types are not asked for an open action, so
        // they count as having none in the grouping.
        if (!instance.isEnabled || instance.channelType == ChannelType::files ||
            instance.channelType == ChannelType::shortcuts ||
            instance.channelType == ChannelType::activitypub || instance.channelType == ChannelType::bluesky)
            continue;
        if (auto action = openTrack_(instance)) openTracks.emplace(instance.instanceID, std::move(*action));
    }
    const auto groups = historyInspectorChannelGroups(state.instances, [&](const ChannelInstance& instance) {
        return openTracks.contains(instance.instanceID);
    });
    if (groups.empty()) {
        auto* none = secondary(new QLabel(
            text("history.inspector.channels.empty", "No channels configured.",
                 "History inspector when no channel instance has anything to show for the listen."),
            channels_));
        channelsLayout_->addWidget(none);
        return;
    }
    bool first = true;
    for (const auto& group : groups) {
        // Dividers stand between groups: three groups get two, and a single group gets none.
        if (!first) channelsLayout_->addWidget(divider(channels_));
        first = false;
        for (const auto& instance : group) {
            // Publishes are tracked per listen and instance, so another listen's publish to the
            // same channel does not mark this row as busy.
            const PerRowKey key{row.id, instance.instanceID};
            HistoryChannelRow::Fields fields{.instance = instance,
                                             .isScrobbled = row.scrobbledTo.contains(instance.instanceID)};
            fields.errorMessage = historyChannelErrorText(state, row, instance);
            if (isScrobblingChannelType(instance.channelType))
                fields.isInFlight = state.inFlightPublishes.contains(key);
            if (const auto open = openTracks.find(instance.instanceID); open != openTracks.end())
                fields.openTrack = open->second;
            // These two types were left out of the open lookup above and are offered posting
            // instead.
            if (instance.channelType == ChannelType::activitypub ||
                instance.channelType == ChannelType::bluesky)
                fields.postNow = postNow_(instance);
            // Copies the sender and both ids, because `row` and `instance` are references and the
            // action runs long after this call.
            fields.onAction = [send = send_, id = row.id, instanceID = instance.instanceID] {
                send(HistoryFeature::PublishRequested{id, instanceID});
            };
            channelsLayout_->addWidget(new HistoryChannelRow(std::move(fields), channels_));
        }
    }
}

void HistoryListenDetail::renderDeleteAlert(const std::optional<platform::UUID>& pending) {
    // The state decides whether the alert is up: once the pending id is gone it closes, whoever
    // cleared it.
    if (!pending) {
        deleteAlert_.close();
        return;
    }
    auto* alert = deleteAlert_.begin();
    // Texts, buttons and connections are added only to an alert that begin hands back; on null
    // everything stays as it is.
    if (alert == nullptr) return;
    alert->setIcon(QMessageBox::Warning);
    alert->setText(text("history.inspector.deleteConfirmation.title", "Delete this listen?",
                        "Title of the confirmation before a listen is deleted."));
    alert->setInformativeText(text(
        "history.inspector.deleteConfirmation.message",
        "This removes the listen from your history. The track itself stays unless this was its last listen.",
        "Message of the confirmation before a listen is deleted."));
    auto* confirm = alert->addButton(
        text("history.inspector.deleteConfirmation.confirm", "Delete", "Confirms deleting a listen."),
        QMessageBox::DestructiveRole);
    auto* cancel =
        alert->addButton(text("history.inspector.deleteConfirmation.cancel", "Cancel", "Keeps the listen."),
                         QMessageBox::RejectRole);
    // Escape and Enter both keep the listen, so deleting takes a deliberate choice of the other
    // button.
    alert->setEscapeButton(cancel);
    alert->setDefaultButton(cancel);
    // The alert deletes the listen it was opened for, whatever is selected by then.
    connect(alert, &QMessageBox::buttonClicked, this,
            [this, confirm, listenID = *pending](QAbstractButton* button) {
                if (button == confirm) send_(HistoryFeature::DeleteListenConfirmed{listenID});
            });
    connect(alert, &QMessageBox::finished, this, [this] {
        // Tells the feature about the end of the alert only while deleteAlert_ still counts as
        // open.
        if (deleteAlert_.isOpen()) send_(HistoryFeature::DeleteListenAlertDismissed{});
    });
    // open returns at once and the answer arrives through the signals above, so render never waits
    // for the user.
    alert->open();
}

} // namespace orvell
