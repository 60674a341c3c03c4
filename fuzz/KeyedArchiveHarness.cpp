/*
 * Runs the string-array unarchiver on the raw input and ignores its result.
 */
#include "fuzz/FuzzHarnesses.h"

#include "core/recognition/shazamlibrary/KeyedArchive.h"

namespace orvell::fuzz {

void keyedArchive(Input input) {
    unarchiveStringArray(input);
}

} // namespace orvell::fuzz
