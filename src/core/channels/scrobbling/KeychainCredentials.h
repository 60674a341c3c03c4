#pragma once

#include "core/channels/framework/ChannelKeychain.h"

#include <optional>
#include <string>

namespace orvell {

// The credential stored under `key`, or nothing when it is missing or cannot be read: a client
// that only asks whether it may send treats an unreadable keyring like an empty one.
std::optional<std::string> readCredential(const ChannelKeychain& keychain, const std::string& key);

} // namespace orvell
