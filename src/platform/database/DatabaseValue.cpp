/*
 * Renders a stored value as short text, choosing the format by the alternative the variant holds.
 */
#include "platform/database/DatabaseValue.h"

#include <sstream>
#include <type_traits>

namespace platform {

std::string DatabaseValue::description() const {
    return std::visit(
        [](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::monostate>) {
                return "NULL";
            } else if constexpr (std::is_same_v<Value, std::string>) {
                return "'" + value + "'";
            } else if constexpr (std::is_same_v<Value, Blob>) {
                return "<" + std::to_string(value.size()) + " bytes>";
            } else {
                // Reached by integers and doubles. The stream's default precision of six
                // significant digits applies to doubles, so 3.14159265 becomes "3.14159".
                std::ostringstream stream;
                stream << value;
                return stream.str();
            }
        },
        storage_);
}

} // namespace platform
