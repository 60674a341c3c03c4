#pragma once

#include "core/database/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orvell {

// Who may see a post on a Mastodon/ActivityPub server. The setting "activityPubVisibility" holds
// one raw value; an absent or unknown one reads as public. (public and private are C++ keywords,
// hence the two longer case names.)
enum class ActivityPubPostVisibility {
    publicVisibility,
    unlisted,
    privateVisibility,
    direct,
};

template <>
struct RawValues<ActivityPubPostVisibility> {
    static constexpr std::array<std::pair<ActivityPubPostVisibility, std::string_view>, 4> cases{{
        {ActivityPubPostVisibility::publicVisibility, "public"},
        {ActivityPubPostVisibility::unlisted, "unlisted"},
        {ActivityPubPostVisibility::privateVisibility, "private"},
        {ActivityPubPostVisibility::direct, "direct"},
    }};
};

// "Public", "Unlisted", "Followers only" or "Direct", as the pickers show them.
std::string displayName(ActivityPubPostVisibility visibility);

} // namespace orvell
