/*
 * Joins the three parts of an identifier with slashes.
 */
#include "core/features/menubar/TrackActionID.h"

namespace orvell {

std::string describe(const TrackActionID& id) {
    return id.listenID.toString() + "/" + id.instanceID.rawValue + "/" + id.actionID;
}

} // namespace orvell
