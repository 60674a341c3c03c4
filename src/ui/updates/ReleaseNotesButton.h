#pragma once

#include "core/updates/TollvaneController.h"
#include "platform/store/StoreObservation.h"

#include <QPushButton>

#include <functional>
#include <memory>

namespace orvell {

// "What's New…": opens the release notes again, also once they were read. Disabled until the
// controller has release notes loaded, and following that while shown.
class ReleaseNotesButton final : public QPushButton {
public:
    ReleaseNotesButton(const std::shared_ptr<TollvaneController>& controller,
                       std::function<void()> showReleaseNotes, QWidget* parent = nullptr);

private:
    void render();

    std::weak_ptr<TollvaneController> controller_;
    platform::StoreObservation observation_;
};

} // namespace orvell
