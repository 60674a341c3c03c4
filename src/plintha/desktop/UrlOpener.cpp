/*
 * Gives the URL-opening dependency defaults that open nothing and answer false until the program
 * or a test sets an opener.
 */
#include "plintha/desktop/UrlOpener.h"

#include "platform/dependencies/Unimplemented.h"
#include "platform/dependencies/Unwired.h"

namespace plintha {

UrlOpener UrlOpenerKey::liveValue() {
    return platform::unwired<bool(const std::string&)>("UrlOpener.open", false);
}

UrlOpener UrlOpenerKey::testValue() {
    return platform::unimplemented<bool(const std::string&)>("UrlOpener.open", false);
}

} // namespace plintha
