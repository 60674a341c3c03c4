#pragma once

#include "core/channels/framework/OutputChannel.h"

#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// Offers to open or copy a track's Apple Music catalogue link. Needs no account and sends nothing.
class AppleMusicChannel final : public OutputChannelOf<AppleMusicChannel> {
public:
    static constexpr ChannelType type = ChannelType::appleMusic;

    static std::string defaultDisplayName();
    static bool isTypeConfigured() { return true; }

    AppleMusicChannel(ChannelInstanceID instanceID, std::string displayName);

    bool isConfigured() const override { return true; }
    // "open" and "copyLink" for a track with an Apple Music link.
    std::vector<ChannelTrackAction> trackActions() const override;
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
};

} // namespace orvell
