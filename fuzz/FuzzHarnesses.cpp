/*
 * Keeps the table of harnesses, built on the first call and returned by reference to every caller.
 */
#include "fuzz/FuzzHarnesses.h"

namespace orvell::fuzz {

const std::vector<Harness>& harnesses() {
    static const std::vector<Harness> all{
        {"settings-json", settingsJSON}, {"url-routes", urlRoutes}, {"service-json", serviceJSON},
        {"keyed-archive", keyedArchive}, {"appcast", appcast},
    };
    return all;
}

} // namespace orvell::fuzz
