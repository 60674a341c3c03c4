#pragma once

#include "core/database/ChannelType.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvell {

// Why a lookup of the enrichment queue failed before or apart from the service's own errors.
// what() is the localised description.
class EnrichmentError : public std::runtime_error {
public:
    enum class Case { unsupportedChannel, missingTrackData, trackNotFoundYet };

    // A channel type without a lookup.
    static EnrichmentError unsupportedChannel(ChannelType channel);
    static EnrichmentError missingTrackData();
    // The service does not list the track yet; a later attempt may find it.
    static EnrichmentError trackNotFoundYet();

    Case errorCase() const { return case_; }
    // The type of unsupportedChannel; nothing for the other cases.
    std::optional<ChannelType> channel() const { return channel_; }
    std::string_view localizationKey() const;
    std::string englishText() const;

    friend bool operator==(const EnrichmentError& a, const EnrichmentError& b) {
        return a.case_ == b.case_ && a.channel_ == b.channel_;
    }

private:
    EnrichmentError(Case errorCase, std::optional<ChannelType> channel);

    Case case_;
    std::optional<ChannelType> channel_;
};

} // namespace orvell
