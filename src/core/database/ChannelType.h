#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// The kinds of channel the application knows. The raw value is what the database stores for a
// type and what every instance identifier begins with.
enum class ChannelType {
    lastfm,
    listenbrainz,
    lbCompatible,
    appleMusic,
    deezer,
    files,
    shortcuts,
    activitypub,
    rocksky,
    customRocksky,
    bluesky,
    maloja,
    spotify,
};

template <>
struct RawValues<ChannelType> {
    static constexpr std::array<std::pair<ChannelType, std::string_view>, 13> cases{{
        {ChannelType::lastfm, "lastfm"},
        {ChannelType::listenbrainz, "listenbrainz"},
        {ChannelType::lbCompatible, "lbCompatible"},
        {ChannelType::appleMusic, "appleMusic"},
        {ChannelType::deezer, "deezer"},
        {ChannelType::files, "files"},
        {ChannelType::shortcuts, "shortcuts"},
        {ChannelType::activitypub, "activitypub"},
        {ChannelType::rocksky, "rocksky"},
        {ChannelType::customRocksky, "customRocksky"},
        {ChannelType::bluesky, "bluesky"},
        {ChannelType::maloja, "maloja"},
        {ChannelType::spotify, "spotify"},
    }};
};

// The fixed English name that seeding stores and against which stored display names are
// classified; not localised.
std::string_view defaultDisplayName(ChannelType type);

// The label shown for the type in the current locale. Service names are shown as they are; only
// the generic types are translated.
std::string localizedLabel(ChannelType type);

} // namespace orvell
