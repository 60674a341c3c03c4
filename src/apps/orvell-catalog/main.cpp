/*
 * Passes the arguments after the program name to runCatalogTool, with whether standard error is a
 * terminal.
 */
#include "apps/orvell-catalog/CatalogTool.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return static_cast<int>(
        orvell::runCatalogTool(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0));
}
