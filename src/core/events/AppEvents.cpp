/*
 * Joins the bundle identifier with a suffix for each event and keeps the result in a static inside
 * its accessor. The identifier is therefore asked for on the first call and not during static
 * initialisation, where the order between source files is not fixed. Callers get a reference to
 * that one string, so they need not copy it to keep it for the run.
 */
#include "core/events/AppEvents.h"

#include "plintha/appdetails/AppDetails.h"

#include <string_view>

namespace orvell {

namespace {
std::string eventName(std::string_view suffix) {
    // The suffix is converted because std::string has no portable operator+ for a string_view.
    return plintha::AppDetails::idString() + std::string(suffix);
}
} // namespace

const std::string& AppEvents::trackRecognized() {
    static const auto name = eventName(".trackRecognized");
    return name;
}

const std::string& AppEvents::trackPublished() {
    static const auto name = eventName(".trackPublished");
    return name;
}

const std::string& AppEvents::trackEnriched() {
    static const auto name = eventName(".trackEnriched");
    return name;
}

const std::string& AppEvents::trackSentimentChanged() {
    static const auto name = eventName(".trackSentimentChanged");
    return name;
}

const std::string& AppEvents::trackDeleted() {
    static const auto name = eventName(".trackDeleted");
    return name;
}

const std::string& AppEvents::channelPublicationStored() {
    static const auto name = eventName(".channelPublicationStored");
    return name;
}

const std::string& AppEvents::channelPublishFailed() {
    static const auto name = eventName(".channelPublishFailed");
    return name;
}

const std::string& AppEvents::channelConfigurationChanged() {
    static const auto name = eventName(".channelConfigurationChanged");
    return name;
}

} // namespace orvell
