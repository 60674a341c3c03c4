/*
 * Shows an instance's automatic posting settings and turns the user's changes into UpdateConfig
 * messages. Data runs in a loop: present() fills the switch and editor from the instance's config,
 * and their signals go out through send_. Signals are blocked while present() fills them, so
 * showing a setting is not sent back as an edit.
 */
#include "ui/accountpanes/AutoPostSection.h"

#include "core/channels/posting/TemplateEditor.h"
#include "ui/accountpanes/EditorPlaceholders.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <utility>

namespace orvell {

AutoPostSection::AutoPostSection(ChannelType type, const Texts& texts,
                                 TemplateEditorView::CharacterCounter counter, std::size_t limit,
                                 AccountPane::Send send, QWidget* parent)
    : QWidget(parent), type_(type), send_(std::move(send)) {
    auto* layout = stackRows(this, 0);
    toggle_ = new QCheckBox(texts.toggle, this);
    layout->addWidget(toggle_);
    editor_ = new TemplateEditorView(this);
    editor_->setLabel(texts.templateLabel);
    editor_->setHint(texts.hint);
    editor_->setCharacterCounter(std::move(counter), limit);
    editor_->setVisible(false);
    // Its row of placeholder buttons would otherwise widen the whole pane past the window.
    editor_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(editor_);
    // Only sends the setting; the editor's visibility is left to present().
    connect(toggle_, &QCheckBox::toggled, this, [this](bool isOn) {
        send_(ChannelsTabFeature::UpdateConfig{"autoPostEnabled", isOn ? "true" : "false"});
    });
    connect(editor_, &TemplateEditorView::templateChanged, this, [this](const QString& text) {
        send_(ChannelsTabFeature::UpdateConfig{"autoTemplate", text.toStdString()});
    });
}

void AutoPostSection::present(const ChannelInstance& instance) {
    const bool isOn = isSwitchedOn(instance, "autoPostEnabled");
    {
        const QSignalBlocker blocker(toggle_);
        toggle_->setChecked(isOn);
    }
    editor_->setVisible(isOn);
    // While posting is off, the hidden editor keeps its previous content.
    if (!isOn) return;
    editor_->setPlaceholders(editorPlaceholders(type_, enabledChannels()));
    // Only a missing key brings up the default; a template stored as empty text is shown empty.
    const auto stored = instance.config.find("autoTemplate");
    // A templateChanged raised here would be sent as an edit, storing the default template
    // although nobody typed it.
    const QSignalBlocker blocker(editor_);
    editor_->setTemplate(QString::fromStdString(
        stored == instance.config.end() ? std::string(defaultPostTemplate) : stored->second));
}

} // namespace orvell
