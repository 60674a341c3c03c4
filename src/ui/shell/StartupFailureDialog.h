#pragma once

#include "core/lifecycle/StartupFailure.h"

#include <QMessageBox>

namespace orvell {

// Tells the user why the program cannot start, offering Retry (the default) beside Close when
// trying again can help; exec() answers the button chosen. Its texts are plain text: they carry
// file paths and the reasons of outside libraries.
class StartupFailureDialog : public QMessageBox {
public:
    explicit StartupFailureDialog(const StartupFailure& failure);
};

} // namespace orvell
