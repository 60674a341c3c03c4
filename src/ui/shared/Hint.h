#pragma once

#include "platform/defaults/DefaultsObservation.h"

#include <QWidget>

#include <string_view>

class QLabel;

namespace orvell {

// The explanatory row below a control: a small tilted information symbol and a short Markdown
// text. Every hint follows the setting "showHints" as it changes; while it is off the hint is
// hidden and takes no room.
class Hint : public QWidget {
public:
    // `markdown`: already localised.
    explicit Hint(std::string_view markdown, QWidget* parent = nullptr);

    QString text() const;

private:
    QLabel* text_;
    platform::DefaultsObservation observation_;
};

} // namespace orvell
