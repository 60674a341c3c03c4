#pragma once

namespace orvell {

// The dock-icon policy of an application window: the icon shows while the window is on screen,
// and 0.1 seconds after it went away the icon stays only when another application window is
// still visible. Main thread.
namespace WindowPresence {

void appeared();
void disappeared();

} // namespace WindowPresence

} // namespace orvell
