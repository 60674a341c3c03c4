/*
 * Builds the post window and keeps it in step with its feature's store. Data goes round one way:
 * widgets send actions to `store_`, the store's observation calls render(), and render() writes
 * the state into the widgets, or closes the window when the state says so. The constructor makes
 * the widgets first, then the connections, then the observation, and only then sends OnAppear,
 * since render() needs the widgets. Where the two features differ, hasVisibility decides at
 * compile time.
 */
#include "ui/manualpost/PostDialog.h"

#include "core/channels/activitypub/ActivityPubCharacterCount.h"
#include "core/channels/bluesky/BlueskyPostLimits.h"
#include "core/features/manualpost/ActivityPubPostDialogFeature.h"
#include "core/features/manualpost/BlueskyPostDialogFeature.h"
#include "core/features/manualpost/PostPreview.h"
#include "platform/l10n/Localized.h"
#include "ui/shared/ProgressButton.h"
#include "ui/shared/Symbol.h"
#include "ui/templateeditor/TemplateEditorView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <type_traits>
#include <utility>

namespace orvell {

namespace {

// Used both to fix the width and to measure the height in fitToContent(); the two must agree.
constexpr int dialogWidth = 550;
// A longer post scrolls within the preview instead of making the window taller.
constexpr int previewHeight = 200;

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

// The rendered post as rich text, its links blue; nothing becomes a live link.
QString previewMarkup(const std::string& rendered) {
    QString markup;
    // The byte offset up to which `rendered` is already in `markup`. The ranges must come in
    // rising order without overlap, or `end - written` would wrap around. For "Hear abc now" and a
    // range at offset 5 of length 3, plain(5) writes "Hear ", the span holds "abc", `written`
    // becomes 8, and the last plain(12) writes " now".
    std::size_t written = 0;
    const auto plain = [&](std::size_t end) {
        // Cut by bytes before the conversion to QString, as the offsets count bytes, and escaped
        // piece by piece, so that a "<" in the post shows as typed.
        markup += QString::fromStdString(rendered.substr(written, end - written)).toHtmlEscaped();
    };
    for (const auto& link : previewLinkRanges(rendered)) {
        plain(link.offset);
        markup += QStringLiteral("<span style=\"color:#1a6ee6\">%1</span>")
                      .arg(QString::fromStdString(rendered.substr(link.offset, link.length)).toHtmlEscaped());
        written = link.offset + link.length;
    }
    plain(rendered.size());
    // pre-wrap keeps the post's line breaks and repeated spaces, which rich text would otherwise
    // fold.
    return QStringLiteral("<div style=\"white-space: pre-wrap\">%1</div>").arg(markup);
}

// Tested with `if constexpr`, so the branches that name VisibilityChanged or `state.visibility`
// are not compiled for the Bluesky feature.
template <class Feature>
constexpr bool hasVisibility = std::is_same_v<Feature, ActivityPubPostDialogFeature>;

// The editor gets this as its counter, so the count follows the service's own rule. A grapheme is
// what a reader sees as one character: an e followed by a combining accent counts once.
template <class Feature>
std::size_t countCharacters(std::string_view post) {
    if constexpr (hasVisibility<Feature>) {
        return activityPubCharacterCount(post);
    } else {
        return graphemeCount(post);
    }
}

// The locale's short time format without its seconds, which some locales' short format carries.
QString timeFormatWithoutSeconds(const QLocale& locale) {
    // Takes the separator away with the seconds: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP"
    // becomes "h:mm AP".
    static const QRegularExpression seconds(QStringLiteral("[:.]?s{1,2}"));
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds);
}

// Drawn as high as the label's font and at the parent's pixel ratio, so that it stays sharp on
// dense screens. The colour is fixed at the time of drawing.
QLabel* actionSymbol(const char* systemName, QWidget* parent) {
    auto* symbol = new QLabel(parent);
    const auto size = symbol->fontMetrics().height();
    symbol->setPixmap(QPixmap::fromImage(plintha::Symbol::render(
        QString::fromLatin1(systemName), size, parent->palette().color(QPalette::PlaceholderText),
        parent->devicePixelRatioF())));
    symbol->setFixedSize(size, size);
    return symbol;
}

// Decoration, as a post on the service shows its actions.
template <class Feature>
QHBoxLayout* actionRow(QWidget* card) {
    auto* row = new QHBoxLayout;
    if constexpr (hasVisibility<Feature>) {
        row->setContentsMargins(32, 0, 32, 0);
        bool isFirst = true;
        for (const auto* name :
             {"arrowshape.turn.up.left", "arrow.2.squarepath", "star", "bookmark", "ellipsis"}) {
            // Stretches go between the symbols but not before the first, which spreads the five
            // over the row's whole width.
            if (!std::exchange(isFirst, false)) row->addStretch();
            row->addWidget(actionSymbol(name, card));
        }
    } else {
        row->addWidget(actionSymbol("bubble.left", card));
        row->addSpacing(48);
        row->addWidget(actionSymbol("repeat", card));
        row->addSpacing(48);
        row->addWidget(actionSymbol("heart", card));
        row->addStretch();
        row->addWidget(actionSymbol("bookmark", card));
        row->addSpacing(16);
        row->addWidget(actionSymbol("arrowshape.turn.up.right", card));
        row->addSpacing(16);
        row->addWidget(actionSymbol("ellipsis", card));
    }
    return row;
}

QLabel* secondary(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The widgets behind the raw pointers belong to Qt's parent and child tree, so this class never
// deletes them.
template <class Feature>
PostDialog<Feature>::PostDialog(State initialState, std::function<void()> onClosed, Feature feature)
    : store_(std::move(initialState), std::move(feature)), editor_(new TemplateEditorView(this)),
      preview_(new QLabel(this)), error_(new QLabel(this)),
      post_(new plintha::ProgressButton(QString(), this)), onClosed_(std::move(onClosed)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(Feature::windowTitle()));
    setFixedWidth(dialogWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);

    auto* content =
        new QGroupBox(text("channel.postDialog.content.section", "Post Content",
                           "Section heading for the editable text of a manual social-media post."),
                      this);
    auto* contentLayout = new QVBoxLayout(content);
    editor_->setPlaceholders(store_.state().placeholders());
    editor_->setHint(
        text("channel.postDialog.placeholders.hint",
             "Available placeholders are based on your active channels and data found for this track.",
             "Hint below the template editor in the manual-post dialog for ActivityPub and Bluesky "
             "channels."));
    editor_->setCharacterCounter(&countCharacters<Feature>, Feature::characterLimit);
    editor_->setAccessibleName(content->title());
    contentLayout->addWidget(editor_);
    layout->addWidget(content);

    if constexpr (hasVisibility<Feature>) {
        auto* options = new QFormLayout;
        // Stays null for a feature without visibility, so each use must be under hasVisibility.
        visibility_ = new QComboBox(this);
        for (const auto visibility :
             {ActivityPubPostVisibility::publicVisibility, ActivityPubPostVisibility::unlisted,
              ActivityPubPostVisibility::privateVisibility, ActivityPubPostVisibility::direct})
            visibility_->addItem(QString::fromStdString(displayName(visibility)),
                                 static_cast<int>(visibility));
        const auto label = text("channel.activityPub.visibility", "Visibility",
                                "Picker label for who can see a manually sent ActivityPub post.");
        visibility_->setAccessibleName(label);
        options->addRow(label, visibility_);
        layout->addLayout(options);
        // `activated` comes from the user's choice alone; currentIndexChanged would also fire when
        // render() sets the index, and send the state back as an action. The value is read from
        // the item's data, so the order of the entries is free.
        QObject::connect(visibility_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            store_.send(typename Feature::VisibilityChanged{
                static_cast<ActivityPubPostVisibility>(visibility_->itemData(index).toInt())});
        });
    }

    auto* previewGroup = new QGroupBox(text("channel.postDialog.preview", "Preview",
                                            "Heading above the rendered preview in a manual post dialog."),
                                       this);
    auto* previewLayout = new QVBoxLayout(previewGroup);
    auto* scroll = new QScrollArea(previewGroup);
    scroll->setFixedHeight(previewHeight);
    scroll->setWidgetResizable(true);
    auto* card = new QFrame(scroll);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::AlternateBase);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(12);
    preview_->setTextFormat(Qt::RichText);
    preview_->setWordWrap(true);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardLayout->addWidget(preview_);
    // Taken once as the window is built; the time shown does not move on while it is open.
    const auto now = QDateTime::currentDateTime();
    cardLayout->addWidget(secondary(QLocale().toString(now.date(), QStringLiteral("MMM d, yyyy")) +
                                        QStringLiteral(", ") +
                                        QLocale().toString(now.time(), timeFormatWithoutSeconds(QLocale())),
                                    card));
    if constexpr (hasVisibility<Feature>) {
        cardLayout->addWidget(secondary(
            QString::fromStdString(platform::localizedPlural(
                "channel.postDialog.favorites.preview", 123, {.one = "{} favorite", .other = "{} favorites"},
                "Static sample engagement count in the manual ActivityPub post preview.", 123)),
            card));
    }
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    cardLayout->addWidget(divider);
    auto* actions = actionRow<Feature>(card);
    cardLayout->addLayout(actions);
    scroll->setWidget(card);
    previewLayout->addWidget(scroll);
    layout->addWidget(previewGroup);

    error_->setStyleSheet(QStringLiteral("color: #d03030;"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(text("channel.postDialog.cancel", "Cancel",
                                        "Button that closes a manual post dialog without sending the post."),
                                   this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    // Enter presses a default button only in a QDialog, and this is a plain QWidget; sending by
    // keyboard from the editor relies on the Ctrl+Return shortcut below.
    post_->setDefault(true);
    buttons->addWidget(post_);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, this,
                     [this] { store_.send(typename Feature::CancelTapped{}); });
    QObject::connect(post_, &QPushButton::clicked, this,
                     [this] { store_.send(typename Feature::PostTapped{}); });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
                     [this] { store_.send(typename Feature::CancelTapped{}); });
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated,
                     this, [this] {
                         // The shortcut fires whatever the button's state, so it has to ask;
                         // otherwise it would send a post that canPost() refuses, or a second one
                         // during sending.
                         if (post_->isEnabled()) store_.send(typename Feature::PostTapped{});
                     });
    QObject::connect(editor_, &TemplateEditorView::templateChanged, this,
                     [this](const QString& postTemplate) {
                         store_.send(typename Feature::PostTextChanged{postTemplate.toStdString()});
                     });

    QObject::connect(editor_, &TemplateEditorView::hintVisibilityChanged, this, [this] { fitToContent(); });

    // Observing starts before OnAppear is sent, so that what the action changes is rendered. The
    // render() after it fills the widgets even if nothing changed, and the height is measured
    // last, when they have their content.
    observation_.emplace(store_.observe([this] { render(); }));
    store_.send(typename Feature::OnAppear{});
    render();
    fitToContent();
}

// The window is as tall as its content at its fixed width, and cannot be resized.
template <class Feature>
void PostDialog<Feature>::fitToContent() {
    // Brings the layout up to date first, so that a label just shown or hidden counts in the
    // height.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(dialogWidth));
}

template <class Feature>
PostDialog<Feature>::~PostDialog() {
    // Ends the notifications first: a render() during teardown would reach for widgets that are
    // going away.
    observation_.reset();
}

template <class Feature>
void PostDialog<Feature>::render() {
    const auto& state = store_.state();
    editor_->setTemplate(QString::fromStdString(state.postText));
    if constexpr (hasVisibility<Feature>) {
        visibility_->setCurrentIndex(visibility_->findData(static_cast<int>(state.visibility)));
    }
    preview_->setText(previewMarkup(state.rendered()));
    error_->setText(QString::fromStdString(state.error.value_or("")));
    // True when label and state disagree: hidden with an error, or shown without one. isHidden()
    // is asked because isVisible() stays false until the window itself is shown. The height is
    // measured again only on such a change.
    if (error_->isHidden() == state.error.has_value()) {
        error_->setVisible(state.error.has_value());
        fitToContent();
    }
    // While the post is sent the button's label is its progress indicator alone.
    post_->setText(state.isPosting ? QString()
                                   : text("channel.postDialog.post", "Post",
                                          "Button that sends the edited manual social-media post."));
    post_->setRunning(state.isPosting);
    // Disabled while sending, which stops the Ctrl+Return shortcut too, so one post is not sent
    // twice.
    post_->setEnabled(state.canPost() && !state.isPosting);
    // Kept last: close() runs closeEvent() and with it the owner's callback, and no member is used
    // after that.
    if (state.isClosed) close();
}

// The title bar's close button also ends here, without a CancelTapped. The callback is moved out
// and the member cleared before the call, so a second or nested close calls nothing; a null
// callback is skipped.
template <class Feature>
void PostDialog<Feature>::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (auto onClosed = std::exchange(onClosed_, nullptr)) onClosed();
}

// The member functions are defined in this source file and not in the header, so a dialog for
// another feature needs its own line here to link.
template class PostDialog<ActivityPubPostDialogFeature>;
template class PostDialog<BlueskyPostDialogFeature>;

} // namespace orvell
