#pragma once

#include "core/updates/UpdateModel.h"

#include <set>
#include <string>
#include <vector>

namespace orvell {

// Chooses, from one reading of the update feed, the release to offer: the newest compatible
// release on an allowed channel that is strictly newer than the running version; among equal
// versions the later published, then the smaller identifier, then the earlier in the feed.
class UpdatePolicyEngine {
public:
    UpdateAvailability select(const std::vector<UpdateRelease>& releases, const std::string& currentVersion,
                              const std::set<std::string>& allowedChannels, platform::Date checkedAt) const;
};

} // namespace orvell
