/*
 * Shows release notes in a fixed-size dialog driven by a store. A press of the mark button,
 * showing and closing are sent to the store as actions, and observed changes come back through
 * render(). That hands the presentation to the content and closes the dialog once the state is no
 * longer presented.
 */
#include "ui/updates/ChangelogWindow.h"

#include "ui/updates/ChangelogWindowContent.h"
#include "ui/updates/TollvaneUIResources.h"

#include <QVBoxLayout>

namespace orvell {

ChangelogWindow::ChangelogWindow(const QString& appName, const QString& appVersion, const QIcon& appIcon,
                                 const ChangelogDocument& document,
                                 std::optional<std::string> fullReleaseNotesURL,
                                 ChangelogWindowFeature::MarkAsRead markAsRead)
    : store_(ChangelogWindowFeature::State{}, ChangelogWindowFeature{.markAsRead = std::move(markAsRead)}) {
    TollvaneUIResources::ensureLoaded();
    setObjectName("changelog");
    setWindowTitle(appName);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(width, height);
    content_ = new ChangelogWindowContent(
        appName, appVersion, appIcon, document, fullReleaseNotesURL,
        [this] { store_.send(ChangelogWindowFeature::MarkAsReadTapped{}); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    observation_ = store_.observe([this] { render(); });
    connect(this, &QDialog::finished, this, [this] {
        store_.send(ChangelogWindowFeature::Closed{});
        closed_();
    });
    render();
}

void ChangelogWindow::present() {
    show();
    store_.send(ChangelogWindowFeature::Shown{});
    raise();
    activateWindow();
}

void ChangelogWindow::render() {
    content_->render(store_.state().presentation);
    // accept() emits finished, so a close asked for by the state also sends Closed and calls
    // closed_. The constructor renders before the dialog is shown, and isVisible() keeps that call
    // from accepting it.
    if (!store_.state().isPresented && isVisible()) accept();
}

} // namespace orvell
