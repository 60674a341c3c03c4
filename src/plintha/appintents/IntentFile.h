#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plintha {

// Bytes handed to a workflow, with their content type and file name.
struct IntentFile {
    std::vector<std::uint8_t> data;
    std::string contentType;
    std::string filename;

    friend bool operator==(const IntentFile&, const IntentFile&) = default;
};

// The bytes as an intent file named `filename`, "intent-data" when none is given.
IntentFile toIntentFile(std::vector<std::uint8_t> data, std::string contentType,
                        std::optional<std::string> filename = std::nullopt);

// Writes the map as compact JSON into a file named `filename` ("intent-data" when none is given)
// in a new folder of its own under the temporary folder and returns the file's path; the caller
// removes the folder when done. Throws nlohmann::json::type_error for a value that cannot be
// encoded, std::invalid_argument for a file name that is not a plain name and
// std::filesystem::filesystem_error when the file cannot be written.
std::filesystem::path toIntentFile(const nlohmann::json::object_t& map,
                                   std::optional<std::string> filename = std::nullopt);

} // namespace plintha
