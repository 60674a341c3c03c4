#include "fuzz/FuzzHarnesses.h"

#include "platform/defaults/DefaultsJson.h"

#include <cstdlib>
#include <string_view>

namespace orvell::fuzz {

void settingsJSON(Input input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto values = platform::decodeDefaultsJson(text);
    if (!values) return;
    // A suite that was read must survive being written and read again: the second writing is
    // the same text as the first (the first has already replaced any invalid UTF-8).
    const auto written = platform::encodeDefaultsJson(*values);
    const auto again = platform::decodeDefaultsJson(written);
    if (!again || platform::encodeDefaultsJson(*again) != written) std::abort();
}

} // namespace orvell::fuzz
