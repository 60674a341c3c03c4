/*
 * Builds identifiers from a channel type and random digits, and reads the type back from the text
 * before the first colon.
 */
#include "core/database/ChannelInstanceID.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/UUIDGenerator.h"

#include <string_view>

namespace orvell {

ChannelInstanceID ChannelInstanceID::generate(ChannelType type) {
    // The first four digits of a version-4 identifier are uniformly random.
    const auto digits = platform::dependency<platform::UUIDGeneratorKey>().generate().toString().substr(0, 4);
    // The call is qualified because a bare rawValue means the text member here.
    return ChannelInstanceID{std::string(orvell::rawValue(type)) + ":" + digits};
}

std::optional<ChannelType> ChannelInstanceID::channelType() const {
    const std::string_view text = rawValue;
    // Without a colon find returns npos, and substr then takes the whole text, so "lastfm" and
    // "lastfm:0A7F" name the same type.
    return fromRawValue<ChannelType>(text.substr(0, text.find(':')));
}

std::ostream& operator<<(std::ostream& stream, const ChannelInstanceID& id) {
    return stream << id.rawValue;
}

} // namespace orvell
