/*
 * Passes the command line, without the program's name, to runShortcutsCommand and exits with the
 * status it returns.
 */
#include "apps/orvell-shortcuts/ShortcutsCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = orvell::runShortcutsCommand(arguments, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
