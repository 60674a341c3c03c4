/*
 * Wraps a time source in a callable: live reads the system clock at each call, constant captures
 * its date by value, and the test default reports its use.
 */
#include "platform/dependencies/DateGenerator.h"

#include "platform/dependencies/Unimplemented.h"

namespace platform {

DateGenerator DateGenerator::live() {
    return DateGenerator([] { return std::chrono::system_clock::now(); });
}

DateGenerator DateGenerator::constant(Date date) {
    return DateGenerator([date] { return date; });
}

DateGenerator DateGeneratorKey::liveValue() {
    return DateGenerator::live();
}

DateGenerator DateGeneratorKey::testValue() {
    return DateGenerator(unimplemented<Date()>("DateGenerator.now", Date{}));
}

} // namespace platform
