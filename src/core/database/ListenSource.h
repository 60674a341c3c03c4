#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvell {

// Where a listen came from.
enum class ListenSource {
    // Recognised by this application from its audio input.
    localRecognition,
    // Taken over from the system Shazam library.
    shazamLibraryImport,
};

template <>
struct RawValues<ListenSource> {
    static constexpr std::array<std::pair<ListenSource, std::string_view>, 2> cases{{
        {ListenSource::localRecognition, "localRecognition"},
        {ListenSource::shazamLibraryImport, "shazamLibraryImport"},
    }};
};

} // namespace orvell
