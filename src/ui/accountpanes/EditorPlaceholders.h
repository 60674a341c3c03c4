#pragma once

#include "core/channels/posting/TemplateEditorPlaceholder.h"
#include "core/database/ChannelType.h"

#include <string>
#include <vector>

namespace orvell {

// The placeholders a channel's template editor offers, each with a sample value to show and count
// the template with: title, artist and the Apple Music link always, then the links of the enabled
// channels that can give one ("enabledChannels" holds their instance identifiers); Bluesky also
// offers the Rocksky link, the release year and the album.
std::vector<TemplateEditorPlaceholder> editorPlaceholders(ChannelType type,
                                                          const std::vector<std::string>& enabledChannels);

// The shared list of enabled instances, as the Channels window keeps it.
std::vector<std::string> enabledChannels();

} // namespace orvell
