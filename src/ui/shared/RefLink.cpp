/*
 * Stores the finished target once and uses it both for the markup and for opening, so the link
 * shown and the page opened cannot differ.
 */
#include "ui/shared/RefLink.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/Opening.h"
#include "plintha/desktop/UrlOpener.h"

namespace plintha {

RefLink::RefLink(const QString& title, std::string_view address, QWidget* parent)
    : QLabel(parent), url_(Opening::withRef(address, AppDetails::idString())) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // If this were on, QLabel would open the link itself and not emit linkActivated, bypassing the
    // opener below.
    setOpenExternalLinks(false);
    // The title and target are escaped, so the link markup is the only markup.
    setText(QString("<a href=\"%1\">%2</a>")
                .arg(QString::fromStdString(url_).toHtmlEscaped(), title.toHtmlEscaped()));
    // The opener is looked up at each activation, not when the label is built.
    connect(this, &QLabel::linkActivated, this,
            [this](const QString&) { platform::dependency<UrlOpenerKey>()(url_); });
}

} // namespace plintha
