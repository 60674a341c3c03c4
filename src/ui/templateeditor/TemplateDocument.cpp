/*
 * Converts between template text and the editor's document, and looks placeholders up by name.
 * setTemplate() cuts the text at its tokens and writes one formatted replacement character for
 * each; templateOf() walks blocks and fragments and writes the tokens back from the IDs kept in
 * the formats. chipFor() settles name and colour for whole templates and single insertions alike.
 */
#include "ui/templateeditor/TemplateDocument.h"

#include "ui/templateeditor/PlaceholderChip.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace orvell {

namespace {

const QChar objectReplacement(QChar::ObjectReplacementCharacter);

PlaceholderChip chipFor(const QString& placeholderID, const TemplateDocument::Placeholders& placeholders) {
    const auto id = placeholderID.toStdString();
    const auto named = std::find_if(placeholders.begin(), placeholders.end(),
                                    [&](const auto& placeholder) { return placeholder.id == id; });
    // Searched apart from the name: when the first entry with this ID has no value but a later one
    // does, the chip takes the first one's name and is still no error.
    const bool hasValue = std::any_of(placeholders.begin(), placeholders.end(), [&](const auto& placeholder) {
        return placeholder.id == id && placeholder.value.has_value();
    });
    return {placeholderID,
            named != placeholders.end() ? QString::fromStdString(named->displayName) : placeholderID,
            !hasValue};
}

// Case and accents folded away, so "resume" finds "Résumé".
QString folded(const QString& text) {
    QString plain;
    // Decomposition splits "é" into "e" and a combining mark, and the mark is then left out.
    for (const auto character : text.normalized(QString::NormalizationForm_D)) {
        if (character.category() != QChar::Mark_NonSpacing) plain += character;
    }
    return plain.toCaseFolded();
}

} // namespace

void TemplateDocument::setTemplate(QTextDocument& document, const QString& postTemplate,
                                   const Placeholders& placeholders) {
    // Only word characters may stand between the braces, so "{{ title }}" and "{{}}" remain
    // ordinary text.
    static const QRegularExpression token(QStringLiteral("\\{\\{(\\w+)\\}\\}"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    document.clear();
    QTextCursor cursor(&document);
    const QTextCharFormat plain;
    qsizetype written = 0;
    for (auto matches = token.globalMatch(postTemplate); matches.hasNext();) {
        const auto match = matches.next();
        // For "by {{artist}}!" this writes "by ", the chip follows, written becomes 13, and the
        // "!" is left for the insertion after the loop.
        cursor.insertText(postTemplate.mid(written, match.capturedStart() - written), plain);
        cursor.insertText(QString(objectReplacement), chipFor(match.captured(1), placeholders).format());
        written = match.capturedEnd();
    }
    cursor.insertText(postTemplate.mid(written), plain);
}

QString TemplateDocument::templateOf(const QTextDocument& document) {
    QString text;
    for (auto block = document.begin(); block != document.end(); block = block.next()) {
        // The line feed goes before each block but the first, so three blocks give two line feeds
        // and an empty document gives an empty template.
        if (block != document.begin()) text += QLatin1Char('\n');
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const auto piece = fragment.fragment();
            if (const auto chip = PlaceholderChip::of(piece.charFormat())) {
                // A fragment of one format holds one chip per replacement character.
                for (qsizetype index = 0; index < piece.length(); ++index)
                    text += QStringLiteral("{{%1}}").arg(chip->placeholderID);
            } else {
                // Shift+Return puts a line separator into the block; the template's line rules
                // know the line feed only.
                text += QString(piece.text()).remove(objectReplacement).replace(QChar::LineSeparator, '\n');
            }
        }
    }
    return text;
}

void TemplateDocument::insertChip(QTextCursor& cursor, const QString& placeholderID,
                                  const Placeholders& placeholders) {
    // Collapses the selection first, since insertText() would replace it.
    cursor.setPosition(cursor.selectionStart());
    cursor.insertText(QString(objectReplacement), chipFor(placeholderID, placeholders).format());
    // Without this, text inserted next through the same cursor would take on the chip's format.
    cursor.setCharFormat(QTextCharFormat());
}

QStringList TemplateDocument::completions(const QString& partial, const Placeholders& placeholders) {
    const auto wanted = folded(partial);
    QStringList names;
    for (const auto& placeholder : placeholders) {
        const auto name = QString::fromStdString(placeholder.displayName);
        // An empty partial is contained in every name, so it yields all placeholders that have a
        // value.
        if (placeholder.value && folded(name).contains(wanted)) names << name;
    }
    return names;
}

std::optional<TemplateEditorPlaceholder>
TemplateDocument::placeholderNamed(const QString& text, const Placeholders& placeholders) {
    if (text.isEmpty()) return std::nullopt;
    // Letter case is dropped but accents are kept, unlike in completions(): "resume" is offered
    // "Résumé" but does not name it.
    const auto wanted = text.toLower();
    for (const auto& placeholder : placeholders) {
        if (QString::fromStdString(placeholder.displayName).toLower() == wanted) return placeholder;
    }
    return std::nullopt;
}

} // namespace orvell
