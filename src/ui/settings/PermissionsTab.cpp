#include "ui/settings/PermissionsTab.h"

#include "platform/l10n/Localized.h"

#include <QLabel>
#include <QPushButton>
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

PermissionsTab::PermissionsTab(QWidget* parent)
    : QWidget(parent), store_(PermissionsFeature().initialState()), sections_(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->addLayout(sections_);
    layout->addStretch();
    sections_->setSpacing(28);
    observation_ = store_.observe([this] { render(); });
    render();
}

void PermissionsTab::render() {
    while (auto* item = sections_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& state = store_.state();
    for (const auto& [permission, status] : {std::pair{Permission::microphone, state.micStatus},
                                             std::pair{Permission::musicCatalog, state.musicKitStatus}}) {
        const auto content = permissionSection(permission, status);
        if (!content) continue;
        auto* section = new QWidget;
        section->setObjectName(permission == Permission::microphone ? "microphoneSection"
                                                                    : "musicCatalogSection");
        auto* layout = new QVBoxLayout(section);
        layout->setSpacing(16);
        auto* title = wrappingLabel(qt(content->title), Qt::PlainText);
        auto font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        if (!content->body.empty()) layout->addWidget(wrappingLabel(qt(content->body), Qt::PlainText));
        // Each step is a text of its own: its number is escaped so Markdown does not start a list at 1.
        for (std::size_t index = 0; index < content->steps.size(); ++index) {
            layout->addWidget(wrappingLabel(QString::number(index + 1) + "\\. " + qt(content->steps[index]),
                                            Qt::MarkdownText));
        }
        if (content->button != PermissionSection::Button::none) {
            const bool grants = content->button == PermissionSection::Button::grant;
            auto* button = new QPushButton(
                qt(grants ? platform::localized("permission.action.grant", "Grant Access", "Button")
                          : platform::localized("permission.action.openSystemSettings",
                                                "Open System Settings", "Button")));
            button->setDefault(true);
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
