#pragma once

#include "platform/catalogimport/CatalogImporter.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvell {

struct HelpCommand {
    friend bool operator==(const HelpCommand&, const HelpCommand&) = default;
};

// Adds the audio files and folders in `paths`, with what `options` gives in place of their tags.
struct AddCommand {
    std::vector<std::filesystem::path> paths;
    platform::CatalogImportOptions options;

    friend bool operator==(const AddCommand&, const AddCommand&) = default;
};

struct ListCommand {
    friend bool operator==(const ListCommand&, const ListCommand&) = default;
};

struct VersionCommand {
    friend bool operator==(const VersionCommand&, const VersionCommand&) = default;
};

struct StatsCommand {
    friend bool operator==(const StatsCommand&, const StatsCommand&) = default;
};

struct RemoveCommand {
    std::string identifier;

    friend bool operator==(const RemoveCommand&, const RemoveCommand&) = default;
};

// One run of the catalogue tool: what to do, and on which file when not the application's own.
struct CatalogCommand {
    std::optional<std::filesystem::path> catalogPath;
    std::variant<HelpCommand, AddCommand, ListCommand, RemoveCommand, StatsCommand, VersionCommand> action;

    friend bool operator==(const CatalogCommand&, const CatalogCommand&) = default;
};

// Reads the arguments after the program name with CLI11: the command, its operands and its options
// ("--name value" or "--name=value"); --catalog anywhere. Throws CatalogToolError for anything that cannot be
// carried out as written, so nothing reaches the catalogue unchecked.
CatalogCommand parseCatalogCommand(std::span<const std::string> arguments);

std::string catalogToolUsage();

} // namespace orvell
