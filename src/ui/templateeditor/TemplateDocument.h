#pragma once

#include "core/channels/posting/TemplateEditorPlaceholder.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace orvell {

// The conversions between a post template ("{{id}}" tokens in text) and the document the editor
// shows, in which every token is one chip character.
struct TemplateDocument {
    using Placeholders = std::vector<TemplateEditorPlaceholder>;

    // Replaces the document's text with `postTemplate`, each token a chip: named after the first
    // placeholder with its id (the id itself without one), red when no placeholder with its id has
    // a value.
    static void setTemplate(QTextDocument& document, const QString& postTemplate,
                            const Placeholders& placeholders);

    // The template the document holds: each chip as its token, all other text as it is, with any
    // other embedded object dropped. Fonts and colours do not reach it.
    static QString templateOf(const QTextDocument& document);

    // Inserts the placeholder's chip at the start of the cursor's selection, keeps the selected
    // text, and leaves the cursor collapsed just after the chip.
    static void insertChip(QTextCursor& cursor, const QString& placeholderID,
                           const Placeholders& placeholders);

    // The names of the placeholders with a value whose name contains `partial`, ignoring case and
    // accents, in list order.
    static QStringList completions(const QString& partial, const Placeholders& placeholders);

    // The placeholder, among all, whose name is `text` in any letter case: an insertion of exactly
    // that text becomes its chip.
    static std::optional<TemplateEditorPlaceholder> placeholderNamed(const QString& text,
                                                                     const Placeholders& placeholders);
};

} // namespace orvell
