/*
 * Both functions return a newly made, empty SharedValues that the returned pointer owns.
 */
#include "platform/defaults/SharedValuesKey.h"

namespace platform {

SharedValuesKey::Value SharedValuesKey::liveValue() {
    return std::make_shared<SharedValues>();
}

SharedValuesKey::Value SharedValuesKey::testValue() {
    return std::make_shared<SharedValues>();
}

} // namespace platform
