/*
 * Builds the Welcome window from short descriptions: the constructor fills one WelcomeColumn per
 * topic, column() turns it into widgets, and nested layouts place the results between the header
 * and the finish button. Widgets are created without a parent and gain their owner when they enter
 * a layout that belongs to the window. The column buttons look up their dependency at the click,
 * so they use whatever is registered then. Finishing closes the window before WelcomeFinish runs,
 * and the show and hide events keep WindowPresence informed.
 */
#include "ui/welcome/WelcomeWindow.h"

#include "core/features/menubar/ChannelsWindowOpenerClient.h"
#include "core/features/menubar/HistoryWindowOpenerClient.h"
#include "core/features/settings/WelcomeFinish.h"
#include "core/recognition/SettingsWindowOpener.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/Opening.h"
#include "ui/settings/WindowPresence.h"
#include "ui/shared/RefLink.h"
#include "ui/shell/AppImages.h"
#include "ui/shell/TrayIcon.h"
#include "ui/welcome/WelcomePicture.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace orvell {

namespace {

// Reads the bytes as UTF-8, so the dashes and ellipses in the default texts survive.
QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Callers fill this by position, so the field order must match the braces in the constructor. The
// optional members leave out their part of the column. `learnMorePath` and `objectName` only refer
// to their text, so it must outlive the call; string literals do.
struct WelcomeColumn {
    const char* objectName;
    std::optional<WelcomePicture::Kind> picture;
    std::string title;
    std::string description;
    std::optional<std::string> buttonTitle;
    std::function<void()> buttonAction;
    std::string_view learnMorePath;
};

// Returns a widget without a parent: the caller must put it into a layout, which then hands it to
// the window. The labels and buttons inside already belong to `widget`, because its layout adopts
// them as they are added.
QWidget* column(const WelcomeColumn& content) {
    auto* widget = new QWidget;
    widget->setObjectName(content.objectName);
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(12);
    if (content.picture) layout->addWidget(new WelcomePicture(*content.picture));
    auto* title = new QLabel(qt(content.title));
    auto font = title->font();
    font.setBold(true);
    // Scales the user's own font rather than fixing a size: 10 points become 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* description = new QLabel(qt(content.description));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(description);
    // Both parts are needed, since a button with an empty std::function would throw when clicked.
    // The widgets column passes neither and gets no button.
    if (content.buttonTitle && content.buttonAction) {
        auto* button = new QPushButton(qt(*content.buttonTitle));
        // The connection keeps its own copy of the action, so `content` may be a temporary. With
        // the button as context, the connection ends when the button is destroyed.
        QObject::connect(button, &QPushButton::clicked, button, content.buttonAction);
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    // A build without a documentation site points to the README installed with the program.
    if (const auto page = plintha::Opening::documentationAddress(content.learnMorePath); !page.empty()) {
        auto* learnMore =
            new plintha::RefLink(qt(platform::localized("welcome.learnMore", "Learn more…", "Link")), page);
        learnMore->setAlignment(Qt::AlignCenter);
        layout->addWidget(learnMore, 0, Qt::AlignCenter);
    }
    // Takes up the spare height below the content, so neighbouring columns start at the same line
    // however long their texts are.
    layout->addStretch();
    return widget;
}

// The stretches on both sides keep the icon and the texts together in the centre at any window
// width.
QWidget* header() {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    auto* icon = new QLabel;
    icon->setPixmap(AppImages::appIcon().pixmap(64, 64));
    layout->addStretch();
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new QLabel(qt(plintha::AppDetails::name()));
    // A label otherwise guesses whether its text is rich text; the name must appear literally,
    // even with characters that look like markup.
    name->setTextFormat(Qt::PlainText);
    auto font = name->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.8);
    name->setFont(font);
    texts->addWidget(name);
    texts->addWidget(new QLabel(qt(
        platform::localized("welcome.subtitle", "Your always-on music recognition app.", "Under the name"))));
    layout->addLayout(texts);
    layout->addStretch();
    return widget;
}

} // namespace

WelcomeWindow::WelcomeWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("welcomeWindow");
    setWindowTitle(
        qt(platform::localized("welcome.window.title", "Welcome!", "Title of the Welcome window")));
    // Being installed on the window, this layout makes the window the owner of all that is added
    // to it, directly or through nested layouts.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 16, 32, 32);
    layout->setSpacing(24);
    layout->addWidget(header());

    const auto name = plintha::AppDetails::name();
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    // Unlike the other column buttons, this one calls no opener: it only sets a shared value to
    // true, and opening the menu is up to the code that reads it.
    columns->addWidget(column({
        "menuBarColumn",
        WelcomePicture::Kind::trayMenu,
        platform::localized("welcome.menuBar.title", "Tray", "Column heading"),
        platform::localized(
            "welcome.menuBar.description",
            "This is where {} lives: the icon in your desktop's tray. Click it to start or stop listening, "
            "to see "
            "your recently recognized tracks, or to open the app's various windows.\n\nSome desktops hide "
            "tray "
            "icons until an extension shows them, so if you don't see it, check there first, please.",
            "Column text; the argument is the application's name", name),
        platform::localized("welcome.menuBar.open", "Open Menu", "Button"),
        [] { platform::dependency<platform::SharedValuesKey>()->set(isMenuBarMenuPresentedKey, true); },
        "/orvell/basics/",
    }));
    // The lambda captures nothing and asks for the opener when clicked, so building the window
    // does not touch the History window.
    columns->addWidget(column({
        "historyColumn",
        WelcomePicture::Kind::historyWindow,
        platform::localized("welcome.history.title", "History Window", "Column heading"),
        platform::localized(
            "welcome.history.description",
            "Your recognition history at a glance. Browse every track {} has heard, filter by "
            "source, and inspect publishing status for each channel.\n\nThis is also where you can "
            "import your Shazam history.",
            "Column text; the argument is the application's name", name),
        platform::localized("welcome.history.open", "Show History", "Button"),
        [] { platform::dependency<HistoryWindowOpenerClientKey>().show(); },
        "/orvell/history-window/",
    }));
    columns->addWidget(column({
        "channelsColumn",
        WelcomePicture::Kind::channelsWindow,
        platform::localized("welcome.channels.title", "Channels Configuration", "Column heading"),
        platform::localized(
            "welcome.channels.description",
            "Here, you set up your channels — the services your recognized tracks are sent to, like "
            "Last.fm, Bluesky or your own workflows. Add channels in the sidebar and configure them.",
            "Column text"),
        platform::localized("welcome.channels.configure", "Configure Channels", "Button"),
        [] { platform::dependency<ChannelsWindowOpenerClientKey>().show(); },
        "/orvell/channels-window/",
    }));
    // The fourth column stacks two blocks, widgets above settings, with a line between them. They
    // share one place in the row, so the window stays four columns wide.
    auto* last = new QVBoxLayout;
    last->setSpacing(24);
    last->addWidget(column({
        "widgetsColumn",
        WelcomePicture::Kind::widget,
        platform::localized("welcome.widgets.title", "Widgets & Notifications", "Column heading"),
        platform::localized(
            "welcome.widgets.description",
            "A Now Playing widget for your desktop and notifications to see what's playing — if "
            "you want them.",
            "Column text"),
        std::nullopt,
        {},
        "/orvell/widgets/",
    }));
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    last->addWidget(divider);
    // Without a picture the heading moves to the top of the block, which leaves more of the shared
    // height for the longer text.
    last->addWidget(column({
        "settingsColumn",
        std::nullopt,
        platform::localized("welcome.settings.title", "Settings", "Column heading"),
        // Only what the Settings window offers.
        platform::localized(
            "welcome.settings.description",
            "{} recognizes the songs of your recognition catalogue: add your music folders here with \"Add "
            "Music Folder…\" (or run orvell-catalog add ~/Music in a terminal), then choose \"Start "
            "Listening\" in the tray menu. You also find general preferences, startup behavior, widget and "
            "notification options, and the publish delay here.",
            "Column text; the argument is the application's name", name),
        platform::localized("welcome.settings.open", "Open Settings", "Button"),
        [] { platform::dependency<SettingsWindowOpenerKey>().showSettings(); },
        "/orvell/settings/",
    }));
    columns->addLayout(last);
    // The stretch factor gives extra window height to the columns; the header and the finish
    // button keep their own.
    layout->addLayout(columns, 1);

    finish_ = new QPushButton(qt(platform::localized("welcome.finish", "Let's go!", "Final button")));
    finish_->setObjectName("finishButton");
    finish_->setDefault(true);
    finish_->setMinimumWidth(160);
    // `finish` is a local object, so calling it after close() uses no member of the window.
    // Closing first also means that hideEvent() has reported the window gone before anything else
    // is opened.
    connect(finish_, &QPushButton::clicked, this, [this] {
        const WelcomeFinish finish;
        close();
        finish();
    });
    layout->addWidget(finish_, 0, Qt::AlignCenter);
    // Wrapped texts in a narrow column can need more than the usual height; they are never cut.
    resize(1200, std::max(720, layout->totalHeightForWidth(1200)));
}

// Qt also sends show and hide events when the window system restores or minimises a window, so the
// reported presence follows those changes too. The name must be the same in both handlers, or an
// appearance would never be matched by its disappearance.
void WelcomeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WindowPresence::appeared("isWelcomeWindowVisible");
}

void WelcomeWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    WindowPresence::disappeared("isWelcomeWindowVisible");
}

} // namespace orvell
