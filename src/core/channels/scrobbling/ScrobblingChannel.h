#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "core/database/ServiceEnrichment.h"
#include "core/database/TrackWithContext.h"
#include "plintha/errortracking/ErrorHandler.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

// Small pieces the scrobbling channels share.
namespace orvell {

// "[<listen identifier>] ", the start of every line a channel logs about a listen.
std::string listenLogPrefix(const TrackWithContext& listen);

// The credential under `key` of an instance's keychain; nothing without a keychain, without the
// item, or when it cannot be read.
std::optional<std::string> credential(const std::optional<ChannelKeychain>& keychain, const std::string& key);

// The value under `key`, or nothing.
std::optional<std::string> configValue(const ChannelInstance::Configuration& config, const std::string& key);

// The base URL under "baseURL" when it is there and not blank; as stored, blanks included.
std::optional<std::string> usableBaseURL(const ChannelInstance::Configuration& config);

// The listen's enrichment by `service`, whatever its status.
const ServiceEnrichment* enrichment(const TrackWithContext& listen, ChannelType service);

// Reports a failed write of a channel on a server of the user's choice to error tracking, with the
// channel type under "channel", the server under "baseURL" and the listen under "listenID".
void reportWriteFailure(plintha::ErrorHandler& errorHandler, const std::exception& error, ChannelType channel,
                        const std::string& baseURL, const TrackWithContext& listen);

} // namespace orvell
