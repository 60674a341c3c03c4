#pragma once

#include "core/channels/framework/OutputChannel.h"

#include <stop_token>
#include <string>
#include <vector>

namespace orvell {

// Offers to open or copy the Deezer page that the enrichment found for a track. Needs no account
// and sends nothing.
class DeezerChannel final : public OutputChannelOf<DeezerChannel> {
public:
    static constexpr ChannelType type = ChannelType::deezer;

    static std::string defaultDisplayName();
    static bool isTypeConfigured() { return true; }

    DeezerChannel(ChannelInstanceID instanceID, std::string displayName);

    bool isConfigured() const override { return true; }
    // "open" and "copyLink" for a track with a Deezer page.
    std::vector<ChannelTrackAction> trackActions() const override;
    void write(const TrackWithContext& listen, std::stop_token stop) const override;
};

} // namespace orvell
