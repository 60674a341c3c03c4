#pragma once

#include <string>
#include <vector>

namespace platform {

// One argument as the Exec key of a desktop entry writes it, in the file's escaped form: quoted
// where the entry rules need it, a "%" doubled so that no launcher reads it as a field code.
std::string desktopExecArgument(const std::string& argument);

// The arguments, each as above, separated by blanks.
std::string desktopExecLine(const std::vector<std::string>& arguments);

} // namespace platform
