#pragma once

#include <QString>
#include <QWidget>

namespace plintha {

// A symbol between two laurels, all three filled with a gold gradient (yellow at the top, orange
// at the bottom) over a soft shadow, centred in the width it is given and 36 pixels tall. Assistive
// technologies read it as "A compound icon: <label>, embedded in laurels".
class GoldSymbolInLaurels : public QWidget {
public:
    static constexpr int fixedHeight = 36;

    GoldSymbolInLaurels(QString systemName, QString label, QWidget* parent = nullptr);

    const QString& systemName() const { return systemName_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The laurels and the symbol side by side, in one colour.
    QImage row(const QColor& color) const;

    QString systemName_;
};

} // namespace plintha
