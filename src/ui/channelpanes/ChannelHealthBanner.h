#pragma once

#include "ui/shared/ProgressButton.h"

#include <QFrame>

#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace orvell {

// The warning a configuration pane shows while its channel instance fails to publish: the last
// error when one is known, and a "Verify" button when the pane gives a check.
class ChannelHealthBanner : public QFrame {
public:
    // The check runs when "Verify" is clicked; the button shows its progress until `done` is called.
    using Verify = std::function<void(std::function<void()> done)>;

    explicit ChannelHealthBanner(Verify verify = {}, QWidget* parent = nullptr);

    void setErrorMessage(const std::optional<std::string>& errorMessage);

    plintha::ProgressButton* verifyButton() const { return verifyButton_; }

private:
    QLabel* lastError_;
    plintha::ProgressButton* verifyButton_ = nullptr;
};

} // namespace orvell
