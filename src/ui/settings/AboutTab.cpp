/*
 * Builds the About tab once, in its constructor: title block, document links, contact row and
 * website links, a place for extensions, and a footer at the bottom. The helpers above it return
 * widgets and layouts without a parent, which pass to the tab when they are added to its layouts.
 * Links to the website appear only when a website address is configured, and the contact button
 * only when there is a feedback address. After that, the tab's own code runs only for its two
 * buttons, which open the acknowledgements and prepare a diagnostic report.
 */
#include "ui/settings/AboutTab.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/Opening.h"
#include "plintha/diagnosing/DiagnosticsManager.h"
#include "ui/settings/MadeForYouPartial.h"
#include "ui/shared/RefLink.h"
#include "ui/shell/AppImages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <string>
#include <utility>

namespace orvell {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The links in a centred row, separated by middle dots.
QHBoxLayout* linkRow(std::initializer_list<QWidget*> links) {
    // Equal stretches at both ends keep the links in the middle. The row has no parent yet, so the
    // caller must add it to a layout.
    auto* row = new QHBoxLayout;
    row->addStretch();
    bool first = true;
    for (auto* link : links) {
        // A dot goes before each link but the first: three links get two dots, a single link none.
        if (!first) {
            auto* dot = new QLabel(QStringLiteral("\u00B7"));
            row->addWidget(dot);
        }
        row->addWidget(link);
        first = false;
    }
    row->addStretch();
    return row;
}

// The target is `path` on the configured website, so callers create these links only when there is
// one. The object name identifies the link whatever language its title is in.
plintha::RefLink* websiteLink(const std::string& title, std::string_view path, const char* objectName) {
    auto* link = new plintha::RefLink(qt(title),
                                      plintha::Opening::address(&plintha::Opening::Addresses::website, path));
    link->setObjectName(objectName);
    return link;
}

// A link after the service's own image.
QWidget* withImage(const QIcon& image, QWidget* link) {
    auto* pair = new QWidget;
    auto* layout = new QHBoxLayout(pair);
    // Without margins the pair lines up with bare links in the same row.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* picture = new QLabel;
    // The image is a square as high as a line of the link's text, so it follows the font size.
    const int side = link->fontMetrics().height();
    picture->setPixmap(image.pixmap(side, side));
    layout->addWidget(picture);
    layout->addWidget(link);
    return pair;
}

QWidget* appTitle() {
    auto* title = new QWidget;
    auto* layout = new QVBoxLayout(title);
    layout->setSpacing(0);
    auto* icon = new QLabel;
    icon->setPixmap(AppImages::appIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    // A picture has no text for a screen reader to read, so it is described here, with the
    // application's name put in place of the braces.
    icon->setAccessibleName(qt(platform::localized(
        "about.appIcon.accessibilityDescription %@",
        "Icon for the app {}: a tray icon above an abstract desktop menu, on a blue background",
        "Accessibility label of the application icon; the argument is the application's name",
        plintha::AppDetails::name())));
    layout->addWidget(icon);
    auto* name = new QLabel(qt(plintha::AppDetails::name()));
    // Keeps the label from reading a name that looks like markup as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName("appName");
    auto font = name->font();
    font.setBold(true);
    // Twice the label's own size, so a 10 point font becomes 20 points and the title follows the
    // user's font setting.
    font.setPointSizeF(font.pointSizeF() * 2);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* version = new QLabel(qt(plintha::AppDetails::versionWithBuild()));
    version->setObjectName("appVersion");
    version->setAlignment(Qt::AlignCenter);
    auto palette = version->palette();
    // The muted colour comes from the label's own palette rather than a fixed value, so it suits
    // light and dark themes.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    version->setPalette(palette);
    layout->addWidget(version);
    return title;
}

// A flat button drawn like the links beside it.
QPushButton* linkButton(const std::string& title, const char* objectName) {
    // An ampersand in a button title would mark a mnemonic.
    auto* button = new QPushButton(qt(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setObjectName(objectName);
    button->setFlat(true);
    auto palette = button->palette();
    // The colour of the theme's links, so that the button matches the real links beside it.
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// `extensions_` is created without a parent and stays empty here; adding it to the main layout
// below fixes its place and gives it an owner.
AboutTab::AboutTab(QWidget* parent) : QWidget(parent), extensions_(new QVBoxLayout) {
    const bool hasWebsite = !platform::dependency<plintha::OpeningAddressesKey>().website.empty();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(24);
    layout->addWidget(appTitle());

    auto* acknowledgements =
        linkButton(platform::localized("about.acknowledgements", "Thanks & Acknowledgements", "Button"),
                   "acknowledgements");
    // With `this` as the context the connection ends with the tab, so the captured pointer is not
    // used afterwards. The title is passed as it is, since only the button's text needs its
    // ampersand doubled.
    connect(acknowledgements, &QPushButton::clicked, this, [this] {
        QMessageBox::about(
            this, qt(platform::localized("about.acknowledgements", "Thanks & Acknowledgements", "Button")),
            qt(platform::localized(
                "about.acknowledgements.text",
                "{} is built with Qt, SQLite, ICU, libcurl, OpenSSL, fmt, nlohmann/json, cmark-gfm, gumbo, "
                "Chromaprint, PulseAudio, libsecret, pugixml, libplist and more open-source software. Thank "
                "you!",
                "Body of the acknowledgements dialog; the argument is the application's name",
                plintha::AppDetails::name())));
    });
    auto* contact = linkButton(platform::localized("about.author.contact", "Contact the author", "Button"),
                               "contactAuthor");
    contact->setVisible(plintha::Opening::hasFeedbackEmail());
    auto* making = new QProgressBar;
    making->setObjectName("contactAuthorProgress");
    // An empty range makes the bar a busy indicator, as the report gives no progress to show.
    making->setRange(0, 0);
    making->setTextVisible(false);
    making->setFixedSize(60, 8);
    // A child hidden explicitly stays hidden when its parent is shown, so the bar appears only
    // once a report is under way.
    making->hide();
    // The report reads every chapter off the main thread; the button waits until it is offered.
    connect(contact, &QPushButton::clicked, this, [contact, making] {
        const auto diagnostics = plintha::DiagnosticsManager::shared();
        // Leaves before the button is disabled; otherwise nothing would enable it again, as the
        // callback below would never be set.
        if (!diagnostics) return;
        contact->setEnabled(false);
        making->show();
        // The report may be finished after the tab is gone. A QPointer becomes null when its
        // widget is deleted, so the callback then does nothing.
        diagnostics->shareDiagnosticReport([contact = QPointer(contact), making = QPointer(making)] {
            if (contact) contact->setEnabled(true);
            if (making) making->hide();
        });
    });

    auto* documents = new QVBoxLayout;
    documents->setSpacing(4);
    if (hasWebsite) {
        documents->addLayout(
            linkRow({websiteLink(platform::localized("about.versionHistory", "Version History", "Link"),
                                 "/orvell/changes", "versionHistory")}));
    }
    // The alignment keeps the button at its natural width in the centre instead of stretching it
    // across the tab. It is added between the two website checks to keep the order of the entries,
    // and is there without a website too.
    documents->addWidget(acknowledgements, 0, Qt::AlignCenter);
    if (hasWebsite) {
        documents->addWidget(websiteLink(platform::localized("about.privacyPolicy", "Privacy Policy", "Link"),
                                         "/privacy", "privacyPolicy"),
                             0, Qt::AlignCenter);
    }
    layout->addLayout(documents);

    auto* contacts = new QVBoxLayout;
    contacts->setSpacing(4);
    auto* contactRow = new QHBoxLayout;
    contactRow->addStretch();
    contactRow->addWidget(contact);
    contactRow->addWidget(making, 0, Qt::AlignVCenter);
    contactRow->addStretch();
    contacts->addLayout(contactRow);
    // The Bluesky and Mastodon links also lead through paths on the website, so they depend on its
    // address like the first one.
    if (hasWebsite) {
        contacts->addLayout(linkRow(
            {websiteLink(platform::localized("about.website", "Website", "Link"), "/orvell", "website"),
             withImage(AppImages::blueskyIcon(), websiteLink("Bluesky", "/-bluesky", "bluesky")),
             withImage(AppImages::mastodonIcon(), websiteLink("Mastodon", "/-mastodon", "mastodon"))}));
    }
    layout->addLayout(contacts);
    layout->addLayout(extensions_);
    // Takes up the spare height, which keeps the blocks above together and the footer at the
    // bottom edge.
    layout->addStretch();
    layout->addWidget(new MadeForYouPartial);
}

} // namespace orvell
