#include "plintha/strings/EscapableCharacter.h"

namespace plintha {

std::string_view rawValue(EscapableCharacter character) {
    switch (character) {
    case EscapableCharacter::doublequotes:
        return R"((\"))";
    case EscapableCharacter::backslashes:
        return R"((\\))";
    case EscapableCharacter::backticks:
        return "(`)";
    }
    return {};
}

std::optional<EscapableCharacter> escapableCharacter(std::string_view raw) {
    for (const auto character :
         {EscapableCharacter::doublequotes, EscapableCharacter::backslashes, EscapableCharacter::backticks}) {
        if (rawValue(character) == raw) return character;
    }
    return std::nullopt;
}

} // namespace plintha
