#pragma once

#include "core/channels/posting/TemplateEditorPlaceholder.h"
#include "core/database/TrackWithContext.h"

#include <vector>

namespace orvell {

// The placeholders a listen offers a post template, in the order they are replaced and offered:
// title, artist and appleMusicURL always (appleMusicURL without value when the track has no Apple
// Music link), then lastfmURL, listenbrainzURL, deezerURL, rockskyURL, spotifyURL, releaseYear and
// album, each only when the listen has data for it. The album falls back to Last.fm's album title.
std::vector<TemplateEditorPlaceholder> templatePlaceholders(const TrackWithContext& listen);

} // namespace orvell
