#pragma once

#include <string_view>

namespace plintha {

// True for a name of a file in a folder itself: not empty, no separator, not "." or "..".
bool isPlainFileName(std::string_view name);

} // namespace plintha
