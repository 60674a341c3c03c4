#pragma once

#include "platform/defaults/DefaultsObservation.h"
#include "ui/templateeditor/TemplateDocument.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

class QCompleter;
class QLabel;
class QTextEdit;

namespace orvell {

class FlowLayout;

// The editor of a post template: the text with every placeholder token shown as a chip, a button
// per placeholder with a value that inserts its chip at the cursor, completion of placeholder names
// (offered while a word is typed, and on Ctrl+Space), a counter of the rendered post against the
// service's limit, and a hint that follows the "showHints" setting. It keeps no
// template of its own: its host gives the template and hears every edit through templateChanged.
class TemplateEditorView final : public QWidget {
    Q_OBJECT

public:
    using Placeholders = TemplateDocument::Placeholders;
    // The length of a rendered post as the service counts it.
    using CharacterCounter = std::function<std::size_t(std::string_view renderedPost)>;

    explicit TemplateEditorView(QWidget* parent = nullptr);

    // Rebuilds the text when `postTemplate` is not what it shows, keeping the cursor where it was
    // while that place still exists.
    void setTemplate(const QString& postTemplate);
    QString templateText() const { return template_; }
    // The chips made from now on, the buttons, the completions and the counter follow the list.
    void setPlaceholders(Placeholders placeholders);
    // A caption above the text; none when empty.
    void setLabel(const QString& label);
    // Markdown under the editor, shown while the "showHints" setting is on.
    void setHint(const QString& markdown);
    // Without both, no counter is shown.
    void setCharacterCounter(CharacterCounter counter, std::optional<std::size_t> limit);

    void insertPlaceholder(const QString& placeholderID);

    QTextEdit& textEdit() const;
    QLabel& counterLabel() const { return *counter_; }

signals:
    void templateChanged(const QString& postTemplate);
    // The hint appeared or went, so the editor's height changed.
    void hintVisibilityChanged();

private:
    void textEdited();
    void rebuildButtons();
    void updateCounter();
    // Offers the placeholders whose names contain the word before the cursor; `typed` is a word
    // being typed, which needs two letters and keeps the focus in the text.
    void complete(bool typed = false);
    void showHint();
    void completionChosen(const QString& displayName);
    // A paste or other single insertion that is exactly a placeholder's name becomes its chip.
    bool insertAsChip(const QString& text);
    void publishEdit();

    class TextEdit;

    TextEdit* textEdit_;
    QLabel* label_;
    QLabel* heading_;
    FlowLayout* buttons_;
    QLabel* counter_;
    QLabel* hint_;
    QCompleter* completer_;
    Placeholders placeholders_;
    CharacterCounter characterCounter_;
    std::optional<std::size_t> characterLimit_;
    QString template_;
    bool isUpdating_ = false;
    platform::DefaultsObservation showHints_;
};

} // namespace orvell
