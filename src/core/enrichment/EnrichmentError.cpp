#include "core/enrichment/EnrichmentError.h"

#include "platform/l10n/Localized.h"

#include <fmt/format.h>

namespace orvell {

namespace {

platform::LocalizedText textOf(EnrichmentError::Case errorCase) {
    using Case = EnrichmentError::Case;
    switch (errorCase) {
    case Case::unsupportedChannel:
        return {"channel.error.enrichment.unsupportedChannel", "Channel {} does not support enrichment",
                "Error displayed when enrichment is requested for a channel type with no enrichment "
                "provider. The "
                "interpolated channel identifier must remain verbatim."};
    case Case::missingTrackData:
        return {
            "channel.error.enrichment.missingTrackData", "Track is missing required data (artist or title)",
            "Enrichment error when a recognized track has no artist or title, so it cannot be matched with a "
            "remote service."};
    case Case::trackNotFoundYet:
        break;
    }
    return {
        "channel.error.enrichment.trackNotIndexed", "Track not yet indexed on remote service",
        "Error displayed when the selected remote enrichment provider has not indexed the recognized track "
        "yet."};
}

std::string localizedText(EnrichmentError::Case errorCase, std::optional<ChannelType> channel) {
    const auto text = textOf(errorCase);
    if (channel) return platform::localized(text.key, text.english, text.comment, rawValue(*channel));
    return platform::localized(text.key, text.english, text.comment);
}

} // namespace

EnrichmentError::EnrichmentError(Case errorCase, std::optional<ChannelType> channel)
    : std::runtime_error(localizedText(errorCase, channel)), case_(errorCase), channel_(channel) {}

EnrichmentError EnrichmentError::unsupportedChannel(ChannelType channel) {
    return {Case::unsupportedChannel, channel};
}

EnrichmentError EnrichmentError::missingTrackData() {
    return {Case::missingTrackData, std::nullopt};
}

EnrichmentError EnrichmentError::trackNotFoundYet() {
    return {Case::trackNotFoundYet, std::nullopt};
}

std::string_view EnrichmentError::localizationKey() const {
    return textOf(case_).key;
}

std::string EnrichmentError::englishText() const {
    if (channel_) return fmt::format(fmt::runtime(textOf(case_).english), rawValue(*channel_));
    return std::string(textOf(case_).english);
}

} // namespace orvell
