/*
 * Shows a message while the validation state is a failure, and otherwise hides the label and
 * clears it, so no old message remains in it.
 */
#include "ui/channelpanes/ValidationFailureText.h"

#include <variant>

namespace orvell {

ValidationFailureText::ValidationFailureText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet("color: red;");
    hide();
}

void ValidationFailureText::setState(const ChannelValidationState& state) {
    const auto* failed = std::get_if<ValidationFailed>(&state);
    setVisible(failed != nullptr);
    setText(failed != nullptr ? QString::fromStdString(failed->message) : QString());
}

} // namespace orvell
