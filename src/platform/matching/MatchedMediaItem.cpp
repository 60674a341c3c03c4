/*
 * Copies a catalogue item's identity and details into a match result, beside its confidence and
 * offset.
 */
#include "platform/matching/MatchedMediaItem.h"

namespace platform {

MatchedMediaItem MatchedMediaItem::from(const CatalogItem& item, float confidence, double matchOffset) {
    return MatchedMediaItem{item.identifier, item.title, item.artist, item.details, confidence, matchOffset};
}

} // namespace platform
