/*
 * Encodes a map through a temporary pretty-printing encoder, letting its exceptions reach the
 * caller.
 */
#include "plintha/coding/DictionaryExtensions.h"

#include "plintha/coding/CodableExtensions.h"

namespace plintha {

std::string toJSONString(const nlohmann::json::object_t& map) {
    return JSONEncoder{JSONOutputFormatting::prettyPrinted}.encode(map);
}

} // namespace plintha
