/*
 * Turns an effect's identifier into text: a name in quotes, an enumeration case as its type with
 * its numbers.
 */
#include "platform/store/EffectID.h"

#include "platform/store/Description.h"

namespace platform {

std::string EffectID::description() const {
    if (type_ == typeid(std::string)) return '"' + name_ + '"';
    auto text = typeName(type_) + '(' + std::to_string(value_);
    if (index_) text += ", " + std::to_string(*index_);
    return text + ')';
}

} // namespace platform
