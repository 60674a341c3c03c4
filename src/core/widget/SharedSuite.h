#pragma once

#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <string>
#include <string_view>

namespace orvell {

// The settings suite that the application and the Now Playing widget both open: "group." and the
// bundle identifier, without a trailing ".widget", so the widget's own identifier leads to the
// application's suite.
std::string sharedSuiteName(std::string_view bundleIdentifier);

// The suite of this program's bundle identifier, made on first use.
std::shared_ptr<platform::UserDefaults> sharedSuite();

} // namespace orvell
