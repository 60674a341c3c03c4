#pragma once

#include <string>
#include <string_view>

namespace orvell {

// How the diagnostics report shows a user name, handle, server address, folder path or workflow
// name: at most 8 characters become "*****"; a longer text keeps its first and last 3 characters
// around "*****". Characters are user-perceived characters; the text is masked as stored.
std::string masked(std::string_view value);

} // namespace orvell
