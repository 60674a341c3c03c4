#pragma once

#include <string_view>

namespace orvell {

// The dock-icon policy of an application window: the window holds its flag (one of
// `appWindowFlags`) true while on screen, the icon shows while it is on screen, and 0.1 seconds
// after it went away the icon stays only when another application window is still visible. Main
// thread.
namespace WindowPresence {

void appeared(std::string_view flag);
void disappeared(std::string_view flag);

} // namespace WindowPresence

} // namespace orvell
