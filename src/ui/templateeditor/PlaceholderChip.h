#pragma once

#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextDocument;

namespace orvell {

// A placeholder token shown as one character of the text: a small rounded label with the
// placeholder's name, in the accent colour when the track has a value for it and in red when not.
struct PlaceholderChip {
    QString placeholderID;
    QString displayName;
    bool isError = false;

    // The format of the one object-replacement character that stands for the chip.
    QTextCharFormat format() const;
    // The chip a character of `format` stands for; none for any other character.
    static std::optional<PlaceholderChip> of(const QTextCharFormat& format);

    static constexpr int objectType = QTextFormat::UserObject + 1;
};

// Draws the chips of a document; install it on each document that holds chips.
class PlaceholderChipPainter final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static void install(QTextDocument& document);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
                    const QTextFormat& format) override;

private:
    using QObject::QObject;
};

} // namespace orvell
