/*
 * Makes a live read throw std::logic_error until start-up has set a suite; tests get one in
 * memory.
 */
#include "platform/defaults/UserDefaultsKey.h"

#include <stdexcept>

namespace platform {

UserDefaultsKey::Value UserDefaultsKey::liveValue() {
    throw std::logic_error(
        "UserDefaultsKey has no live value: the program sets its settings suite at start-up");
}

UserDefaultsKey::Value UserDefaultsKey::testValue() {
    return UserDefaults::inMemory();
}

} // namespace platform
