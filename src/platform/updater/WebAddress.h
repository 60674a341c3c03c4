#pragma once

#include <string_view>

namespace platform {

// True for an https or http address: the only addresses of a feed that the updater opens.
bool isWebAddress(std::string_view url);

} // namespace platform
