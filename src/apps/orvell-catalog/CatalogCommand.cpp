#include "apps/orvell-catalog/CatalogCommand.h"

#include "apps/orvell-catalog/CatalogToolError.h"
#include "platform/l10n/Localized.h"
#include "platform/matching/CatalogStore.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/strings/UnicodeText.h"
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace orvell {

namespace {

enum class Scope { everyCommand, add };

struct OptionSpec {
    std::string_view name;
    Scope scope;
    bool repeatable = false;
};

constexpr std::array options = {
    OptionSpec{"--catalog", Scope::everyCommand},
    OptionSpec{"--id", Scope::add},
    OptionSpec{"--title", Scope::add},
    OptionSpec{"--artist", Scope::add},
    OptionSpec{"--isrc", Scope::add},
    OptionSpec{"--genre", Scope::add, true},
    OptionSpec{"--artwork-url", Scope::add},
    OptionSpec{"--apple-music-id", Scope::add},
    OptionSpec{"--apple-music-url", Scope::add},
    OptionSpec{"--album", Scope::add},
    OptionSpec{"--release-date", Scope::add},
    OptionSpec{"--duration", Scope::add},
};

const OptionSpec* findOption(std::string_view name) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const OptionSpec& option) { return option.name == name; });
    return found == options.end() ? nullptr : &*found;
}

struct CommandLine {
    std::map<std::string_view, std::vector<std::string>> values;
    std::vector<std::string> operands;
    bool help = false;
};

CommandLine split(std::span<const std::string> arguments) {
    CommandLine line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument == "-h" || argument == "--help") {
            line.help = true;
            return line;
        }
        if (!argument.starts_with("-") || argument == "-") {
            line.operands.emplace_back(argument);
            continue;
        }
        const auto equals = argument.find('=');
        const auto name = argument.substr(0, equals);
        const auto* option = argument.starts_with("--") ? findOption(name) : nullptr;
        if (option == nullptr) throw CatalogToolError(CatalogToolErrorCode::unknownOption, name);
        auto& values = line.values[option->name];
        if (!values.empty() && !option->repeatable)
            throw CatalogToolError(CatalogToolErrorCode::repeatedOption, option->name);
        if (equals != std::string_view::npos) {
            values.emplace_back(argument.substr(equals + 1));
        } else if (index + 1 < arguments.size() && !arguments[index + 1].starts_with("--")) {
            values.push_back(arguments[++index]);
        } else {
            throw CatalogToolError(CatalogToolErrorCode::missingValue, option->name);
        }
    }
    return line;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char character) {
        const auto code = static_cast<unsigned char>(character);
        return code < 0x20 || code == 0x7F;
    });
}

// Catalogue texts end up in listings one per line and in JSON, so they must be clean UTF-8.
std::string checkedText(std::string_view option, const std::string& value) {
    if (plintha::isBlank(value)) throw CatalogToolError(CatalogToolErrorCode::blankValue, option);
    if (!plintha::isValidUTF8(value) || hasControlCharacter(value))
        throw CatalogToolError(CatalogToolErrorCode::invalidText, option);
    return value;
}

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

bool isCapitalOrDigit(char character) {
    return (character >= 'A' && character <= 'Z') || isDigit(character);
}

std::string checkedISRC(const std::string& value) {
    // Country (two letters), registrant (three letters or digits), year (two digits), designation
    // (five digits).
    const bool valid = value.size() == 12 &&
                       std::all_of(value.begin(), value.begin() + 2,
                                   [](char character) { return character >= 'A' && character <= 'Z'; }) &&
                       std::all_of(value.begin() + 2, value.begin() + 5, isCapitalOrDigit) &&
                       std::all_of(value.begin() + 5, value.end(), isDigit);
    if (!valid) throw CatalogToolError(CatalogToolErrorCode::invalidISRC, value);
    return value;
}

std::string checkedReleaseDate(const std::string& value) {
    bool shaped = value.size() == 10;
    for (std::size_t index = 0; shaped && index < value.size(); ++index)
        shaped = index == 4 || index == 7 ? value[index] == '-' : isDigit(value[index]);
    auto number = [&](std::size_t first, std::size_t length) {
        unsigned result = 0;
        std::from_chars(value.data() + first, value.data() + first + length, result);
        return result;
    };
    if (!shaped ||
        !std::chrono::year_month_day(std::chrono::year(static_cast<int>(number(0, 4))),
                                     std::chrono::month(number(5, 2)), std::chrono::day(number(8, 2)))
             .ok())
        throw CatalogToolError(CatalogToolErrorCode::invalidReleaseDate, value);
    return value;
}

double checkedDuration(const std::string& value) {
    double seconds = 0;
    const auto* end = value.data() + value.size();
    const auto [last, error] = std::from_chars(value.data(), end, seconds);
    if (value.empty() || error != std::errc() || last != end || !std::isfinite(seconds) || seconds <= 0)
        throw CatalogToolError(CatalogToolErrorCode::invalidDuration, value);
    return seconds;
}

std::string checkedURL(std::string_view option, const std::string& value) {
    const auto url = plintha::URLComponents::parse(value);
    const auto scheme = url && url->scheme ? plintha::lowercased(*url->scheme) : std::string();
    if ((scheme != "http" && scheme != "https") || url->host().empty())
        throw CatalogToolError(CatalogToolErrorCode::invalidURL, option, value);
    return value;
}

class AddOptions {
public:
    explicit AddOptions(CommandLine& line) : line_(line) {}

    std::string required(std::string_view option) {
        auto value = optional(option);
        if (!value) throw CatalogToolError(CatalogToolErrorCode::missingArgument, "add", option);
        return *value;
    }

    std::optional<std::string> optional(std::string_view option) {
        const auto found = line_.values.find(option);
        if (found == line_.values.end()) return std::nullopt;
        return checkedText(option, found->second.front());
    }

    std::vector<std::string> all(std::string_view option) {
        std::vector<std::string> values;
        if (const auto found = line_.values.find(option); found != line_.values.end())
            for (const auto& value : found->second)
                values.push_back(checkedText(option, value));
        return values;
    }

private:
    CommandLine& line_;
};

AddCommand addCommand(CommandLine& line) {
    if (line.operands.size() < 2)
        throw CatalogToolError(CatalogToolErrorCode::missingArgument, "add", "PATH");
    AddOptions options(line);
    AddCommand command;
    command.paths.assign(line.operands.begin() + 1, line.operands.end());
    auto& given = command.options;
    given.identifier = options.optional("--id");
    if (given.identifier && command.paths.size() > 1)
        throw CatalogToolError(CatalogToolErrorCode::identifierForSeveralFiles);
    given.title = options.optional("--title");
    given.artist = options.optional("--artist");
    auto& details = given.details;
    if (auto isrc = options.optional("--isrc")) details.isrc = checkedISRC(*isrc);
    details.genres = options.all("--genre");
    if (auto url = options.optional("--artwork-url")) details.artworkURL = checkedURL("--artwork-url", *url);
    details.appleMusicID = options.optional("--apple-music-id");
    if (auto url = options.optional("--apple-music-url"))
        details.appleMusicURL = checkedURL("--apple-music-url", *url);
    details.albumTitle = options.optional("--album");
    if (auto date = options.optional("--release-date")) details.releaseDate = checkedReleaseDate(*date);
    if (auto duration = options.optional("--duration")) details.duration = checkedDuration(*duration);
    return command;
}

} // namespace

CatalogCommand parseCatalogCommand(std::span<const std::string> arguments) {
    auto line = split(arguments);
    CatalogCommand command;
    if (line.help) return command;
    if (line.operands.empty()) throw CatalogToolError(CatalogToolErrorCode::missingCommand);

    const auto& name = line.operands.front();
    if (name != "add" && name != "list" && name != "remove" && name != "stats")
        throw CatalogToolError(CatalogToolErrorCode::unknownCommand, name);
    for (const auto& [option, values] : line.values)
        if (findOption(option)->scope == Scope::add && name != "add")
            throw CatalogToolError(CatalogToolErrorCode::optionNotForCommand, option, name);
    const std::size_t operandCount = name == "list" || name == "stats" ? 1 : 2;
    if (name != "add" && line.operands.size() > operandCount)
        throw CatalogToolError(CatalogToolErrorCode::unexpectedArgument, line.operands[operandCount]);

    if (const auto catalog = line.values.find("--catalog"); catalog != line.values.end()) {
        if (catalog->second.front().empty())
            throw CatalogToolError(CatalogToolErrorCode::blankValue, "--catalog");
        command.catalogPath = catalog->second.front();
    }
    if (name == "add") {
        command.action = addCommand(line);
    } else if (name == "list") {
        command.action = ListCommand{};
    } else if (name == "stats") {
        command.action = StatsCommand{};
    } else {
        if (line.operands.size() < 2)
            throw CatalogToolError(CatalogToolErrorCode::missingArgument, "remove", "IDENTIFIER");
        command.action = RemoveCommand{line.operands[1]};
    }
    return command;
}

std::string catalogToolUsage() {
    return platform::localized(
        "catalogTool.usage",
        "Usage:\n"
        "  orvell-catalog [--catalog PATH] add PATH... [details]\n"
        "  orvell-catalog [--catalog PATH] list\n"
        "  orvell-catalog [--catalog PATH] stats\n"
        "  orvell-catalog [--catalog PATH] remove IDENTIFIER\n"
        "  orvell-catalog --help\n"
        "\n"
        "Keeps the reference recordings that Orvell recognises music against.\n"
        "\n"
        "Commands:\n"
        "  add PATH...        fingerprint audio files, and the audio files in folders and their\n"
        "                     subfolders (MP3, FLAC, Ogg Vorbis, Opus, AAC/M4A, WAV, …), on all\n"
        "                     cores, and add them with the details of their tags; options given\n"
        "                     below take the place of the tags. A file added before is skipped\n"
        "                     while its size and modification time stay, and replaced when they\n"
        "                     change. Files without a title or artist are reported and skipped\n"
        "  list               one line per item, tab-separated: identifier, title, artist, album,\n"
        "                     release date, duration, ISRC, genres, Apple Music ID, Apple Music\n"
        "                     URL, artwork URL\n"
        "  remove IDENTIFIER  remove the item with this identifier\n"
        "  stats              the number of items, their total length and the catalogue's size\n"
        "\n"
        "Options:\n"
        "  --catalog PATH         the catalogue file; default: {} in $XDG_DATA_HOME/orvell,\n"
        "                         else in ~/.local/share/orvell, where Orvell reads it\n"
        "Options of add:\n"
        "  --id IDENTIFIER        for one file: stable and unique; a match reports it as the Shazam\n"
        "                         identifier (default: a new random one)\n"
        "  --title TITLE\n"
        "  --artist ARTIST\n"
        "  --album TITLE\n"
        "  --release-date DATE    yyyy-MM-dd\n"
        "  --duration SECONDS     default: the length of the file\n"
        "  --isrc ISRC            12 characters, such as USRC17607839\n"
        "  --genre GENRE          repeat for each genre\n"
        "  --artwork-url URL\n"
        "  --apple-music-id ID\n"
        "  --apple-music-url URL\n"
        "Values may also be written --option=VALUE.\n"
        "\n"
        "Exit status: 0 on success, 1 when the command failed (for add: a path given does not exist\n"
        "or a file given by name could not be added), 2 for a wrong command line.\n",
        "Help text of the catalogue command-line tool; the argument is the catalogue's file name",
        platform::CatalogStore::fileName);
}

} // namespace orvell
