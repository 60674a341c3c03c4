#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace plintha {

// A symbol image that sits in text like a glyph: as tall as the widget's font, in its text colour.
// The desktop's icon theme draws it where it has an icon of that name, else the program's own set
// (":/symbols/<name>.svg"). A name neither knows draws nothing, takes no room and is logged once.
class Symbol : public QWidget {
public:
    static constexpr std::string_view category = "Symbol";

    explicit Symbol(QString systemName, QWidget* parent = nullptr);

    // Whether the theme or the program has the symbol `systemName`; logs a missing one once.
    static bool exists(const QString& systemName);

    const QString& systemName() const { return systemName_; }
    bool isAvailable() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The symbol `systemName` `size` pixels tall, its shape filled with `color`; a null image when
    // there is no such symbol. Theme icons keep their own colours.
    static QImage render(const QString& systemName, int size, const QColor& color,
                         qreal devicePixelRatio = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString systemName_;
};

} // namespace plintha
