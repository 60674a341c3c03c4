/*
 * Edits a post template as text with chips and reports changes as template text. An edit reaches
 * textEdited(), and publishEdit() compares the document's template with template_, the last known
 * one, before it emits templateChanged(). setTemplate() goes the other way, with isUpdating_ set
 * so that loading emits nothing. Buttons, pasted names and chosen completions all insert through
 * TemplateDocument::insertChip(). Chips take their name and colour from placeholders_ when they
 * are made, so the placeholders should be set before the template.
 */
#include "ui/templateeditor/TemplateEditorView.h"

#include "core/channels/posting/TemplateEditor.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "ui/channelpanes/FlowLayout.h"
#include "ui/templateeditor/PlaceholderChip.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStringListModel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace orvell {

namespace {

// Letters of a word being typed before its completions are offered.
constexpr qsizetype minimumTypedLetters = 2;

QString text(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

} // namespace

// The text view: insertions that are a placeholder's name become chips, pasted rich text arrives as
// plain text, Ctrl+Space completes placeholder names, and text typed next to a chip is plain.
class TemplateEditorView::TextEdit final : public QTextEdit {
public:
    explicit TextEdit(TemplateEditorView& editor) : editor_(editor) {
        setAcceptRichText(false);
        setTabChangesFocus(true);
        setMinimumHeight(100);
        // New text takes the format of the character before the cursor, which after a chip would
        // be the chip's own. Resetting the format on each cursor move keeps typed letters from
        // becoming part of a chip.
        connect(this, &QTextEdit::cursorPositionChanged, this,
                [this] { setCurrentCharFormat(QTextCharFormat()); });
    }

protected:
    void insertFromMimeData(const QMimeData* source) override {
        // The whole text has to be a placeholder's name: "Title" becomes a chip, while "Title by"
        // is inserted as it stands.
        if (source->hasText() && editor_.insertAsChip(source->text())) return;
        if (source->hasText()) insertPlainText(source->text());
    }

    // Ctrl+Return belongs to the window around the editor (it sends a post), not to a new line.
    bool event(QEvent* event) override {
        // Qt sends this event before it tries shortcuts, and accepting it would claim the key for
        // the editor. Ignoring it, and returning before the base class sees it, leaves Ctrl+Return
        // to the shortcuts.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                key->modifiers().testFlag(Qt::ControlModifier)) {
                event->ignore();
                return true;
            }
        }
        return QTextEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Returning without the base class keeps the space itself out of the text.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier) {
            editor_.complete();
            return;
        }
        QTextEdit::keyPressEvent(event);
    }

private:
    TemplateEditorView& editor_;
};

TemplateEditorView::TemplateEditorView(QWidget* parent)
    : QWidget(parent), textEdit_(new TextEdit(*this)), label_(new QLabel(this)),
      heading_(new QLabel(text("templateEditor.availablePlaceholders.heading",
                               "Available placeholders, click to insert:",
                               "Heading above the buttons that insert placeholders into a post template"),
                          this)),
      buttons_(new FlowLayout(6, 6)), counter_(new QLabel(this)), hint_(new QLabel(this)),
      completer_(new QCompleter(new QStringListModel(this), this)) {
    // Once is enough, because setTemplate() refills this same document instead of replacing it.
    PlaceholderChipPainter::install(*textEdit_->document());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* textGroup = new QVBoxLayout;
    textGroup->setSpacing(8);
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->hide();
    textGroup->addWidget(label_);
    textGroup->addWidget(textEdit_);
    layout->addLayout(textGroup);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    heading_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(heading_);
    column->addLayout(buttons_);
    row->addLayout(column, 1);
    counter_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    counter_->hide();
    row->addWidget(counter_, 0, Qt::AlignTop);
    layout->addLayout(row);

    hint_->setTextFormat(Qt::MarkdownText);
    hint_->setWordWrap(true);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->hide();
    layout->addWidget(hint_);

    completer_->setWidget(textEdit_);
    // complete() puts only matching names into the model, so the completer shows all of them and
    // does not filter by prefix, which would lose "Artist" for "ti".
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            &TemplateEditorView::completionChosen);
    connect(textEdit_, &QTextEdit::textChanged, this, &TemplateEditorView::textEdited);
    // The callback leaves the new value aside, because showHint() reads the setting itself.
    showHints_ = platform::dependency<platform::UserDefaultsKey>()->observe(
        "showHints", [this](const auto&) { showHint(); });
}

QTextEdit& TemplateEditorView::textEdit() const {
    return *textEdit_;
}

void TemplateEditorView::setTemplate(const QString& postTemplate) {
    // A caller may hand back the template it was just told of. Rebuilding the document for it
    // would clear the undo history, so equal text only updates template_.
    if (TemplateDocument::templateOf(*textEdit_->document()) == postTemplate) {
        template_ = postTemplate;
        return;
    }
    // The rebuild changes the document several times; the flag keeps textEdited() from publishing
    // the half-built states.
    isUpdating_ = true;
    const auto position = textEdit_->textCursor().selectionStart();
    TemplateDocument::setTemplate(*textEdit_->document(), postTemplate, placeholders_);
    // characterCount() includes the final paragraph end, so with a count of 6 the last valid
    // position is 5. A position past the new end is not restored.
    if (position < textEdit_->document()->characterCount()) {
        auto cursor = textEdit_->textCursor();
        cursor.setPosition(position);
        textEdit_->setTextCursor(cursor);
    }
    textEdit_->setCurrentCharFormat(QTextCharFormat());
    isUpdating_ = false;
    template_ = postTemplate;
    updateCounter();
}

void TemplateEditorView::setPlaceholders(Placeholders placeholders) {
    placeholders_ = std::move(placeholders);
    rebuildButtons();
    // The count is taken from the rendered post, so new values can change it while the template
    // stays the same.
    updateCounter();
}

void TemplateEditorView::setLabel(const QString& label) {
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
}

void TemplateEditorView::setHint(const QString& markdown) {
    hint_->setText(markdown);
    showHint();
}

void TemplateEditorView::showHint() {
    // Hints are shown as long as no setting is stored.
    const bool showsHints =
        platform::dependency<platform::UserDefaultsKey>()->boolValue("showHints").value_or(true);
    const bool isShown = showsHints && !hint_->text().isEmpty();
    // isHidden() tells the label's own state, whereas isVisible() would also be false while the
    // window around it is not shown. Returning here limits the signal to real changes.
    if (isShown == !hint_->isHidden()) return;
    hint_->setVisible(isShown);
    emit hintVisibilityChanged();
}

void TemplateEditorView::setCharacterCounter(CharacterCounter counter, std::optional<std::size_t> limit) {
    characterCounter_ = std::move(counter);
    characterLimit_ = limit;
    updateCounter();
}

void TemplateEditorView::insertPlaceholder(const QString& placeholderID) {
    auto cursor = textEdit_->textCursor();
    TemplateDocument::insertChip(cursor, placeholderID, placeholders_);
    // textCursor() returns a copy, so the moved cursor has to be handed back to the view.
    textEdit_->setTextCursor(cursor);
    textEdit_->setCurrentCharFormat(QTextCharFormat());
    // After a click on a placeholder button, typing can go on right behind the chip.
    textEdit_->setFocus();
}

void TemplateEditorView::textEdited() {
    if (isUpdating_) return;
    publishEdit();
    if (textEdit_->hasFocus()) complete(true);
}

void TemplateEditorView::publishEdit() {
    const auto edited = TemplateDocument::templateOf(*textEdit_->document());
    // textChanged is also emitted when only formatting changes, which leaves the template as it
    // was.
    if (edited == template_) return;
    // Stored before the counter is updated, since that renders template_.
    template_ = edited;
    updateCounter();
    emit templateChanged(template_);
}

void TemplateEditorView::rebuildButtons() {
    // takeAt() only takes the item out of the layout; the button still belongs to this view, so
    // both are deleted here. It returns null once the layout is empty, which ends the loop.
    while (auto* item = buttons_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& placeholder : placeholders_) {
        if (!placeholder.value) continue;
        auto* button = new QPushButton(QString::fromStdString(placeholder.displayName), this);
        // Otherwise Return in a dialog around the editor could press a placeholder button.
        button->setAutoDefault(false);
        // The ID is captured by value, because the list that holds the placeholder can be replaced
        // later.
        connect(button, &QPushButton::clicked, this,
                [this, id = QString::fromStdString(placeholder.id)] { insertPlaceholder(id); });
        buttons_->addWidget(button);
    }
}

void TemplateEditorView::updateCounter() {
    // Shown only with both a counting function and a limit; lacking either hides the count again.
    if (!characterCounter_ || !characterLimit_) {
        counter_->hide();
        return;
    }
    const auto count = characterCounter_(TemplateEditor::render(template_.toStdString(), placeholders_));
    // The limit, not the count, chooses the word: 1 against a limit of 280 reads "1 / 280
    // characters".
    counter_->setText(QString::fromStdString(platform::localizedPlural(
        "templateEditor.characterCount", static_cast<double>(*characterLimit_),
        {.one = "{} / {} character", .other = "{} / {} characters"},
        "The rendered post's length against the service's limit; the word agrees with the limit", count,
        *characterLimit_)));
    // Red only above the limit; a post of exactly the limit can go out.
    const bool isOverLimit = count > *characterLimit_;
    counter_->setProperty("isOverLimit", isOverLimit);
    counter_->setStyleSheet(isOverLimit ? QStringLiteral("color: #d03030;") : QString());
    counter_->show();
}

// Offers the names that contain the part of the word before the cursor. While typing, "t" offers
// nothing, "ti" opens the list, and a word without matches closes it. When not called for typing,
// any length will do, and an empty word lists each placeholder that has a value.
void TemplateEditorView::complete(bool typed) {
    auto cursor = textEdit_->textCursor();
    cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    const auto partial = cursor.selectedText();
    const auto names = typed && partial.size() < minimumTypedLetters
                           ? QStringList()
                           : TemplateDocument::completions(partial, placeholders_);
    if (names.isEmpty()) {
        if (typed) completer_->popup()->hide();
        return;
    }
    // The cast holds because the constructor gave the completer a QStringListModel.
    static_cast<QStringListModel*>(completer_->model())->setStringList(names);
    auto area = textEdit_->cursorRect();
    // The cursor's rectangle is as narrow as the caret, so it is widened to fit the names.
    area.setWidth(completer_->popup()->sizeHintForColumn(0) + 24);
    completer_->complete(area);
}

// Selects the typed part of the word, so that insertAsChip() replaces it: with the cursor after
// "by ti", choosing Title leaves "by " and the chip.
void TemplateEditorView::completionChosen(const QString& displayName) {
    auto cursor = textEdit_->textCursor();
    cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    textEdit_->setTextCursor(cursor);
    insertAsChip(displayName);
}

// Puts a chip in place of the selection when the text is a placeholder's full name. Otherwise it
// changes nothing and answers false, and insertFromMimeData() then inserts the text as plain text.
bool TemplateEditorView::insertAsChip(const QString& text) {
    const auto placeholder = TemplateDocument::placeholderNamed(text, placeholders_);
    if (!placeholder) return false;
    auto cursor = textEdit_->textCursor();
    // The edit block joins removal and insertion into a single undo step.
    cursor.beginEditBlock();
    // Needed here because insertChip() keeps the selected text.
    cursor.removeSelectedText();
    TemplateDocument::insertChip(cursor, QString::fromStdString(placeholder->id), placeholders_);
    cursor.endEditBlock();
    textEdit_->setTextCursor(cursor);
    textEdit_->setCurrentCharFormat(QTextCharFormat());
    return true;
}

} // namespace orvell
