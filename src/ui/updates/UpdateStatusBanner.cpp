/*
 * Draws the update status as a row of indicator and text, with an install button below it. The
 * constructor builds the widgets once; after that each setAvailability() stores the new value and
 * render() sets every text, icon and visibility from it. No widget is added or removed later, so
 * render() has to reset what the previous status left behind.
 */
#include "ui/updates/UpdateStatusBanner.h"

#include "core/updates/UpdateTexts.h"
#include "ui/shared/PlainTextLabel.h"
#include "ui/updates/TollvaneUIResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace orvell {
namespace {

// The platform's nearest standard icon for each symbol of the banner.
QIcon iconOf(UpdateSymbol symbol, const QStyle& style) {
    switch (symbol) {
    case UpdateSymbol::checkmarkCircle:
        return style.standardIcon(QStyle::SP_DialogApplyButton);
    case UpdateSymbol::exclamationmarkTriangle:
        return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case UpdateSymbol::arrowDownCircle:
        return style.standardIcon(QStyle::SP_ArrowDown);
    case UpdateSymbol::questionmarkCircle:
        return style.standardIcon(QStyle::SP_MessageBoxQuestion);
    // Neither value has a picture. The empty icon returned for them is what makes render() hide
    // the symbol label.
    case UpdateSymbol::none:
    case UpdateSymbol::progress:
        break;
    }
    return {};
}

} // namespace

UpdateStatusBanner::UpdateStatusBanner(UpdateAvailability availability, TollvaneUIConfiguration configuration,
                                       QWidget* parent)
    : QGroupBox(parent), availability_(std::move(availability)), configuration_(std::move(configuration)),
      symbol_(new QLabel(this)), progress_(new QProgressBar(this)),
      text_(new plintha::PlainTextLabel({}, this)), install_(new QPushButton(this)) {
    TollvaneUIResources::ensureLoaded();
    symbol_->setObjectName("bannerSymbol");
    progress_->setObjectName("bannerProgress");
    // Equal minimum and maximum put a Qt progress bar in its busy state, which suits a check whose
    // length is unknown.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    // A small busy indicator, as tall as half a line.
    progress_->setFixedSize(fontMetrics().height() * 2, fontMetrics().height() / 2);
    text_->setObjectName("bannerText");
    text_->setWordWrap(true);
    install_->setObjectName("bannerInstall");
    install_->setDefault(true);
    connect(install_, &QPushButton::clicked, this, [this] { configuration_.actions.showUpdate(); });

    auto* row = new QHBoxLayout;
    row->addWidget(progress_);
    row->addWidget(symbol_);
    // The stretch gives the text the width that the indicator leaves over, so long messages have
    // room to wrap.
    row->addWidget(text_, 1);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addLayout(row);
    column->addWidget(install_, 0, Qt::AlignLeading);
    render();
}

void UpdateStatusBanner::setAvailability(UpdateAvailability availability) {
    availability_ = std::move(availability);
    render();
}

void UpdateStatusBanner::render() {
    const auto content = updateBannerContent(availability_);
    text_->setText(QString::fromStdString(content.text));
    // Bar and symbol take turns at the start of the row: the progress value shows the bar and has
    // no icon, so the two are not visible together.
    progress_->setVisible(content.symbol == UpdateSymbol::progress);
    const auto icon = iconOf(content.symbol, *style());
    symbol_->setVisible(!icon.isNull());
    // The property lets the current symbol be read from the label, which the pixmap alone does not
    // allow.
    symbol_->setProperty("symbol", static_cast<int>(content.symbol));
    const int size = fontMetrics().height();
    // An empty icon yields an empty pixmap, which also clears the picture of the previous status.
    symbol_->setPixmap(icon.pixmap(size, size));
    install_->setVisible(content.installButton.has_value());
    install_->setText(QString::fromStdString(content.installButton.value_or("")));
}

} // namespace orvell
