#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace orvell {

// What a launch's command line asks for: the "orvell:" links to open, or an end right away with
// text for the terminal (help, the version, or why the arguments are refused).
struct CommandLine {
    struct Exit {
        int status = 0;
        std::string output{};
        std::string errors{};
    };

    std::vector<std::string> urls{};
    // The desktop started the program at login (the autostart entry's option).
    bool isHidden = false;
    std::optional<Exit> exit{};

    // `arguments` as QCoreApplication::arguments() gives them, the program first.
    static CommandLine parse(const QStringList& arguments);

    // The exit status of refused arguments, as for any command-line misuse.
    static constexpr int usageErrorStatus = 2;
};

} // namespace orvell
