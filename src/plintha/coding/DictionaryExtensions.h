#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace plintha {

// The map as pretty-printed JSON; throws nlohmann::json::type_error for a value that cannot be
// encoded (text that is not valid UTF-8).
std::string toJSONString(const nlohmann::json::object_t& map);

} // namespace plintha
