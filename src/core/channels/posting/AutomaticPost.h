#pragma once

#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/TrackWithContext.h"
#include "core/persistence/ChannelPublicationPersistence.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the social channels' automatic posts of a listen share.
namespace orvell {

// "autoPostEnabled" is exactly "true".
bool isAutoPostEnabled(const ChannelInstance::Configuration& config);

// The instance's "autoTemplate"; the default template while the instance has none, so that
// switching auto-posting on never sends empty posts. A template the user emptied stays empty.
std::string automaticPostTemplate(const ChannelInstance::Configuration& config);

// A listen's post text from a template.
struct PostText {
    std::string text{};
    // The tokens without data, in template order; when there are any nothing must be sent and
    // `text` is empty.
    std::vector<std::string> unresolvedPlaceholderIDs{};

    // "deezerURL, album", for the channel's "Missing placeholder data: " error.
    std::string unresolvedList() const;
};

PostText postText(std::string_view postTemplate, const TrackWithContext& listen);

// Records that the post of `listen` reached the server as `externalID`. The post is out whatever
// happens here, so a failure to record it is logged as a warning (under `logCategory`, after the
// listen's prefix) and not thrown: a failed write would make the outbox post it again.
void recordPostedPublication(const ChannelPublicationPersistence& persistence, const TrackWithContext& listen,
                             const ChannelInstanceID& instanceID, const std::string& externalID,
                             std::string_view logCategory);

} // namespace orvell
