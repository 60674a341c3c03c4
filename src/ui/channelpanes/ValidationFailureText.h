#pragma once

#include "core/features/channelpanes/ChannelValidationState.h"

#include <QLabel>

namespace orvell {

// The message of a failed check, in red and as it is; hidden, taking no room, in every other state.
class ValidationFailureText : public QLabel {
public:
    explicit ValidationFailureText(QWidget* parent = nullptr);

    void setState(const ChannelValidationState& state);
};

} // namespace orvell
