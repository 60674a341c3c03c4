#pragma once

#include <ostream>
#include <span>
#include <string>

namespace orvell {

enum class CatalogToolExit { success = 0, failure = 1, usage = 2 };

// Runs the catalogue tool on the arguments after the program name: results go to `out`, errors
// (and the usage text with errors of the command line) to `err`, and with `showProgress` a progress
// line for a terminal too.
CatalogToolExit runCatalogTool(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                               bool showProgress = false);

} // namespace orvell
