#pragma once

#include "core/widget/WidgetFamily.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <optional>

namespace orvell {

// What the widget program remembers between runs, in its own settings suite: the size last
// chosen and where the user last put the window.
class WidgetPreferences {
public:
    struct Position {
        int x = 0;
        int y = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    explicit WidgetPreferences(std::shared_ptr<platform::UserDefaults> defaults);

    std::optional<WidgetFamily> family() const;
    void setFamily(WidgetFamily family);
    // A size given on the command line wins over the remembered one; the small size is the first.
    WidgetFamily familyToShow(std::optional<WidgetFamily> commandLine) const;

    std::optional<Position> position() const;
    void setPosition(Position position);

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

} // namespace orvell
