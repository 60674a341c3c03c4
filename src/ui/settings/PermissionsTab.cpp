/*
 * Turns the state of a permissions store into a scrolling column of sections, one for each
 * permission that permissionSection() has something to say about. The constructor builds the fixed
 * frame, then render() fills it and runs again whenever the store reports a change. Buttons change
 * nothing themselves: they send an action to the store, and any new state comes back through
 * render().
 */
#include "ui/settings/PermissionsTab.h"

#include "platform/l10n/Localized.h"
#include "ui/shared/Symbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string>

namespace orvell {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* wrappingLabel(const QString& text, Qt::TextFormat format) {
    auto* label = new QLabel(text);
    label->setTextFormat(format);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The sections layout is created without a parent and belongs to the content widget's layout once
// it is added there. The stretch after it takes the spare height, so a short list stays at the
// top.
PermissionsTab::PermissionsTab(QWidget* parent)
    : QWidget(parent), store_(PermissionsFeature().initialState()), sections_(new QVBoxLayout) {
    // The explanations keep their whole height; the tab scrolls when they need more room.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(30, 30, 30, 30);
    contentLayout->addLayout(sections_);
    contentLayout->addStretch();
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    sections_->setSpacing(28);
    observation_ = store_.observe([this] { render(); });
    // Draws the initial state, so that the tab does not depend on a first change to show anything.
    render();
}

// Rebuilds all the sections from the current state and keeps no widget from the previous pass, so
// pointers to them must not be stored elsewhere.
void PermissionsTab::render() {
    // takeAt() hands the item to the caller, and a layout item does not own its widget, so both
    // are deleted here. Deleting the section's widget takes its labels, button and inner layouts
    // with it.
    while (auto* item = sections_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& state = store_.state();
    for (const auto& [permission, status] : {std::pair{Permission::microphone, state.micStatus},
                                             std::pair{Permission::musicCatalog, state.musicKitStatus}}) {
        const auto content = permissionSection(permission, status);
        // No content means that this permission needs no section, so with none for either
        // permission the tab stays empty.
        if (!content) continue;
        auto* section = new QWidget;
        section->setObjectName(permission == Permission::microphone ? "microphoneSection"
                                                                    : "musicCatalogSection");
        auto* layout = new QVBoxLayout(section);
        layout->setSpacing(16);
        auto* symbol = new QLabel;
        symbol->setObjectName("sectionSymbol");
        // The symbol is an image, so its colour and pixel density are fixed at the values the
        // widget has during this pass.
        symbol->setPixmap(QPixmap::fromImage(
            plintha::Symbol::render(permission == Permission::microphone ? "mic.slash" : "music.note", 40,
                                    palette().color(QPalette::WindowText), devicePixelRatioF())));
        layout->addWidget(symbol, 0, Qt::AlignCenter);
        auto* title = wrappingLabel(qt(content->title), Qt::PlainText);
        auto font = title->font();
        font.setBold(true);
        // Scales the inherited size, so the title follows the user's font: 10 points become 14.
        font.setPointSizeF(font.pointSizeF() * 1.4);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        if (!content->body.empty()) layout->addWidget(wrappingLabel(qt(content->body), Qt::PlainText));
        // Each step is a text of its own beside its numbered symbol.
        auto* steps = new QVBoxLayout;
        steps->setSpacing(8);
        for (std::size_t index = 0; index < content->steps.size(); ++index) {
            // Steps count from 1 while the index counts from 0, so the first step gets the symbol
            // "1.circle" and the object name "step1".
            const auto number = QString::number(index + 1);
            auto* row = new QHBoxLayout;
            auto* icon = new QLabel;
            icon->setPixmap(QPixmap::fromImage(plintha::Symbol::render(
                number + ".circle", 18, palette().color(QPalette::WindowText), devicePixelRatioF())));
            // The number is drawn as a picture, so assistive technology needs it as text.
            icon->setAccessibleName(number);
            row->addWidget(icon, 0, Qt::AlignTop);
            // Steps are read as Markdown, unlike the title and body, so formatting marks in them
            // take effect.
            auto* text = wrappingLabel(qt(content->steps[index]), Qt::MarkdownText);
            text->setObjectName("step" + number);
            row->addWidget(text, 1);
            steps->addLayout(row);
        }
        layout->addLayout(steps);
        if (content->button != PermissionSection::Button::none) {
            const bool grants = content->button == PermissionSection::Button::grant;
            auto* button = new QPushButton(
                qt(grants ? platform::localized("permission.action.grant", "Grant Access", "Button")
                          : platform::localized("permission.action.openSystemSettings",
                                                "Open System Settings", "Button")));
            button->setDefault(true);
            // The init capture copies the permission. The loop's binding refers to a temporary
            // list that is gone by the time the button is clicked.
            connect(button, &QPushButton::clicked, this, [this, grants, permission = permission] {
                if (grants) {
                    store_.send(PermissionsFeature::GrantTapped{permission});
                } else {
                    store_.send(PermissionsFeature::OpenSystemSettingsTapped{permission});
                }
            });
            layout->addWidget(button, 0, Qt::AlignCenter);
        }
        sections_->addWidget(section);
    }
}

} // namespace orvell
