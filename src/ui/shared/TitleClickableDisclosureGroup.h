#pragma once

#include "ui/shared/MarkdownView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <string_view>

namespace plintha {

// A collapsible section whose whole Markdown title, not only the arrow, opens and closes it. It
// starts collapsed; the content is Markdown that wraps to its full height.
class TitleClickableDisclosureGroup : public QWidget {
public:
    TitleClickableDisclosureGroup(std::string_view title, std::string_view mdContent,
                                  QWidget* parent = nullptr);

    bool isExpanded() const { return !content_.isHidden(); }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!isExpanded()); }

    QLabel& titleLabel() { return title_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout layout_;
    QHBoxLayout headerLayout_;
    QToolButton indicator_;
    QLabel title_;
    MarkdownView content_;
};

} // namespace plintha
