/*
 * Supplies the default History window openers, live and test, which report the use of show instead
 * of opening a window.
 */
#include "core/features/menubar/HistoryWindowOpenerClient.h"

#include "core/clients/Unwired.h"
#include "platform/dependencies/Unimplemented.h"

namespace orvell {

HistoryWindowOpenerClient HistoryWindowOpenerClientKey::liveValue() {
    return {.show = unwired<>("HistoryWindowOpenerClient.show")};
}

HistoryWindowOpenerClient HistoryWindowOpenerClientKey::testValue() {
    return {.show = platform::unimplemented<void()>("HistoryWindowOpenerClient.show")};
}

} // namespace orvell
