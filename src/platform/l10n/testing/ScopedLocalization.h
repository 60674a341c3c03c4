#pragma once

#include "platform/l10n/Localization.h"

#include <memory>
#include <utility>

namespace platform {

// Makes a localisation the process's for its lifetime and puts the one before it back at the end,
// so that a test can read the texts of another language.
class ScopedLocalization {
public:
    explicit ScopedLocalization(std::shared_ptr<Localization> localization)
        : previous_(Localization::shared()) {
        use(std::move(localization));
    }
    ~ScopedLocalization() { Localization::setShared(previous_); }

    ScopedLocalization(const ScopedLocalization&) = delete;
    ScopedLocalization& operator=(const ScopedLocalization&) = delete;

    // Switches to another localisation; the end of the scope still restores the one before it.
    void use(std::shared_ptr<Localization> localization) { Localization::setShared(std::move(localization)); }

private:
    std::shared_ptr<Localization> previous_;
};

} // namespace platform
