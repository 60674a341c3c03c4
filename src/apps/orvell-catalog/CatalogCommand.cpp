/*
 * Turns the argument list into a CatalogCommand in two stages. CLI11 first stores the values as
 * typed in a RawCommandLine; the checking functions then return each value or throw
 * CatalogToolError. Help and version are settled before missing commands or operands are looked
 * at. The usage text is written by hand, so a change to the registered options needs a matching
 * change there.
 */
#include "apps/orvell-catalog/CatalogCommand.h"

#include "apps/orvell-catalog/CatalogToolError.h"
#include "platform/l10n/Localized.h"
#include "platform/matching/CatalogStore.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/strings/UnicodeText.h"
#include "plintha/urls/URLComponents.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace orvell {

namespace {

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char character) {
        // Plain char may be signed, and the bytes of non-ASCII UTF-8 would then be negative and
        // fall below 0x20. As unsigned values the two bytes of "é", 0xC3 and 0xA9, pass, while tab
        // (0x09) and newline (0x0A) are caught.
        const auto code = static_cast<unsigned char>(character);
        return code < 0x20 || code == 0x7F;
    });
}

// Catalogue texts end up in listings one per line and in JSON, so they must be clean UTF-8.
std::string checkedText(std::string_view option, const std::string& value) {
    // Tested first so that a blank value gets its own error code. The value is judged but not
    // trimmed: surrounding spaces in an accepted text are kept.
    if (plintha::isBlank(value)) throw CatalogToolError(CatalogToolErrorCode::blankValue, option);
    if (!plintha::isValidUTF8(value) || hasControlCharacter(value))
        throw CatalogToolError(CatalogToolErrorCode::invalidText, option);
    return value;
}

// Compares ASCII ranges directly, which does not depend on the locale and is defined for negative
// char values too.
bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

bool isCapitalOrDigit(char character) {
    return (character >= 'A' && character <= 'Z') || isDigit(character);
}

// The size is tested first because the iterator offsets after it need a string that long.
// USRC17607839 splits into US, RC1, 76 and 07839. Lower case and hyphens are refused, not
// normalised.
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
    // Checks the form only: hyphens at positions 4 and 7, digits elsewhere. A wrong length skips
    // the loop, and the first mismatch ends it.
    for (std::size_t index = 0; shaped && index < value.size(); ++index)
        shaped = index == 4 || index == 7 ? value[index] == '-' : isDigit(value[index]);
    // Ignores the conversion result, which is sound only because it is called after the form check
    // has proved that these characters are digits.
    auto number = [&](std::size_t first, std::size_t length) {
        unsigned result = 0;
        std::from_chars(value.data() + first, value.data() + first + length, result);
        return result;
    };
    // The short circuit keeps number() away from badly formed text. ok() then applies month
    // lengths and leap years, so 2024-02-29 passes and 2023-02-29 does not.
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
    // from_chars ignores the locale and accepts no leading space or plus sign. It stops at the
    // first character it cannot use, so "3 min" yields 3 with last short of the end and is
    // refused. It also reads "inf" and "nan" as numbers, which is why isfinite is needed: a NaN
    // would pass the comparison with zero.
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

// What CLI11 read, before it is checked.
struct RawCommandLine {
    // Optional, so that an option that was not given differs from one given an empty value.
    std::optional<std::string> catalog;
    std::vector<std::string> paths;
    std::string identifier;
    // CLI11 keeps references to these values until parsing ends. A std::map leaves existing
    // elements in place when others are added, which a vector would not guarantee.
    std::map<std::string, std::optional<std::string>> addOptions;
    std::vector<std::string> genres;
};

// Used to register the options and, through the map, to look them up. A name that
// AddOptions::optional() asks for must be listed here, or at() throws std::out_of_range.
constexpr std::array addTextOptions = {
    "--id",           "--title",    "--artist",      "--isrc",           "--album",
    "--release-date", "--duration", "--artwork-url", "--apple-music-id", "--apple-music-url"};

// Hands out the raw values of one add command after the text check. It holds a reference, so the
// RawCommandLine must outlive it.
class AddOptions {
public:
    explicit AddOptions(RawCommandLine& line) : line_(line) {}

    std::optional<std::string> optional(std::string_view option) {
        const auto& value = line_.addOptions.at(std::string(option));
        if (!value) return std::nullopt;
        return checkedText(option, *value);
    }

    // Keeps the order and any duplicates as typed; without --genre the result is empty.
    std::vector<std::string> genres() {
        std::vector<std::string> values;
        for (const auto& value : line_.genres)
            values.push_back(checkedText("--genre", value));
        return values;
    }

private:
    RawCommandLine& line_;
};

// Values are read one after another and the first bad one throws, so this order decides which
// error is reported when several are wrong. A blank --id, for instance, is reported before the
// clash with several paths.
AddCommand addCommand(RawCommandLine& line) {
    AddOptions options(line);
    AddCommand command;
    command.paths.assign(line.paths.begin(), line.paths.end());
    auto& given = command.options;
    given.identifier = options.optional("--id");
    if (given.identifier && command.paths.size() > 1)
        throw CatalogToolError(CatalogToolErrorCode::identifierForSeveralFiles);
    given.title = options.optional("--title");
    given.artist = options.optional("--artist");
    auto& details = given.details;
    // The general text check has already run inside optional(), so the format checks see only
    // non-blank, valid UTF-8.
    if (auto isrc = options.optional("--isrc")) details.isrc = checkedISRC(*isrc);
    details.genres = options.genres();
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
    CLI::App app("orvell-catalog", "orvell-catalog");
    // Our own usage text answers --help, so that it is one localised text.
    app.set_help_flag();
    // Shared by the application's help flag and that of each subcommand, so --help is noticed on
    // either side of the command.
    bool help = false;
    bool version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    RawCommandLine line;
    app.add_option("--catalog", line.catalog);
    app.fallthrough();

    auto* add = app.add_subcommand("add");
    add->add_option("PATH", line.paths);
    // Indexing creates an empty entry for each option, which stays empty unless the option is
    // given.
    for (const auto* name : addTextOptions)
        add->add_option(name, line.addOptions[name]);
    // Gathers the values of a repeated --genre. The single-valued options keep CLI11's default,
    // which refuses a second use.
    add->add_option("--genre", line.genres)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* list = app.add_subcommand("list");
    auto* stats = app.add_subcommand("stats");
    auto* remove = app.add_subcommand("remove");
    remove->add_option("IDENTIFIER", line.identifier);
    for (auto* subcommand : {add, list, stats, remove}) {
        subcommand->set_help_flag();
        subcommand->add_flag("-h,--help", help);
        // Passes options unknown to the subcommand up to the application, which is what lets
        // --catalog follow the command. It does not work downwards: --title before add is refused.
        subcommand->fallthrough();
    }

    try {
        // This overload of parse() consumes the vector from its back, so the arguments have to be
        // in reverse order.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // A request for help or the version wins over anything wrong beside it.
        if (help || std::ranges::find(arguments, "--help") != arguments.end() ||
            std::ranges::find(arguments, "-h") != arguments.end())
            return {};
        throw CatalogToolError(CatalogToolErrorCode::invalidCommandLine, error.what());
    }
    // A fresh command holds the first alternative of the variant, HelpCommand, so returning it
    // unchanged asks for help.
    CatalogCommand command;
    if (help) return command;
    if (version) {
        command.action = VersionCommand{};
        return command;
    }
    // CLI11 is not told that a subcommand is required, so its absence is reported here under its
    // own code.
    if (app.get_subcommands().empty()) throw CatalogToolError(CatalogToolErrorCode::missingCommand);
    if (line.catalog) {
        // Reached by an empty separate argument; CLI11 itself already refuses "--catalog=".
        if (line.catalog->empty()) throw CatalogToolError(CatalogToolErrorCode::blankValue, "--catalog");
        command.catalogPath = *line.catalog;
    }
    if (add->parsed()) {
        if (line.paths.empty()) throw CatalogToolError(CatalogToolErrorCode::missingArgument, "add", "PATH");
        command.action = addCommand(line);
    } else if (list->parsed()) {
        command.action = ListCommand{};
    } else if (stats->parsed()) {
        command.action = StatsCommand{};
    } else {
        // Only remove can be left here, since one of the four subcommands was parsed. A new
        // subcommand needs its own branch above. An identifier given as an empty string counts as
        // missing.
        if (line.identifier.empty())
            throw CatalogToolError(CatalogToolErrorCode::missingArgument, "remove", "IDENTIFIER");
        command.action = RemoveCommand{line.identifier};
    }
    return command;
}

// The placeholder takes the store's file name, so the help follows that constant.
std::string catalogToolUsage() {
    return platform::localized(
        "catalogTool.usage",
        "Usage:\n"
        "  orvell-catalog [--catalog PATH] add PATH... [details]\n"
        "  orvell-catalog [--catalog PATH] list\n"
        "  orvell-catalog [--catalog PATH] stats\n"
        "  orvell-catalog [--catalog PATH] remove IDENTIFIER\n"
        "  orvell-catalog --help\n"
        "  orvell-catalog --version\n"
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
        "Values may also be written --option=VALUE. Options of add come after the command.\n"
        "\n"
        "Exit status: 0 on success, 1 when the command failed (for add: a path given does not exist\n"
        "or a file given by name could not be added), 2 for a wrong command line.\n",
        "Help text of the catalogue command-line tool; the argument is the catalogue's file name",
        platform::CatalogStore::fileName);
}

} // namespace orvell
