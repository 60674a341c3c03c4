#pragma once

#include "core/database/ChannelInstance.h"
#include "ui/accountpanes/AccountPane.h"
#include "ui/templateeditor/TemplateEditorView.h"

#include <QWidget>

#include <cstddef>

class QCheckBox;

namespace orvell {

// Automatic posting of a social channel: the switch ("autoPostEnabled", on only as "true") and,
// while it is on, the template editor of "autoTemplate", which shows the default template until
// the user first edits it. Each change is sent as the instance's setting; the section keeps no copy.
class AutoPostSection final : public QWidget {
public:
    struct Texts {
        QString toggle;
        QString templateLabel;
        QString hint;
    };

    AutoPostSection(ChannelType type, const Texts& texts, TemplateEditorView::CharacterCounter counter,
                    std::size_t limit, AccountPane::Send send, QWidget* parent = nullptr);

    void present(const ChannelInstance& instance);

    QCheckBox* toggle() const { return toggle_; }
    TemplateEditorView* templateEditor() const { return editor_; }

private:
    ChannelType type_;
    AccountPane::Send send_;
    QCheckBox* toggle_;
    TemplateEditorView* editor_;
};

} // namespace orvell
