/*
 * Converts a release identifier to and from a JSON string; other JSON types throw.
 */
#include "core/updates/UpdateModel.h"

#include <nlohmann/json.hpp>

namespace orvell {

void to_json(nlohmann::json& json, const UpdateRelease::ID& id) {
    json = id.rawValue;
}

void from_json(const nlohmann::json& json, UpdateRelease::ID& id) {
    id.rawValue = json.get<std::string>();
}

} // namespace orvell
