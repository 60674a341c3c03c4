/*
 * Takes a snapshot of the sound server's inputs over a short-lived connection. It asks for the
 * server's default source name first and then lists the sources, because the listing callback
 * finds the default's index by comparing names. Both callbacks run on the event thread and fill
 * one Listing while the caller waits under the lock.
 */
#include "platform/audio/PulseAudioInputs.h"

#include "platform/audio/CaptureUnavailableError.h"
#include "platform/audio/PulseAudioConnection.h"

#include <pulse/introspect.h>

#include <cstring>
#include <string>
#include <string_view>

namespace platform {

namespace {

struct Listing {
    PulseAudioConnection* connection = nullptr;
    AudioInputSnapshot snapshot;
    std::string defaultSourceName;
    std::optional<std::uint32_t> defaultSourceIndex;
};

// A key that is absent gives null, which counts as not equal.
bool proplistEquals(const pa_proplist* properties, const char* key, std::string_view value) {
    const char* found = pa_proplist_gets(properties, key);
    return found != nullptr && value == found;
}

void collectSource(pa_context*, const pa_source_info* info, int isLast, void* userData) {
    auto& listing = *static_cast<Listing*>(userData);
    // A nonzero isLast marks the end of the list or an error; only then is the waiter woken.
    if (isLast != 0 || info == nullptr) {
        listing.connection->signal();
        return;
    }
    // Done before the filter below, so a monitor that is the default still sets the index though
    // it is not listed.
    if (info->name != nullptr && info->name == listing.defaultSourceName)
        listing.defaultSourceIndex = info->index;
    // PA_INVALID_INDEX means that the source monitors no output, so it is a real input.
    if (info->monitor_of_sink != PA_INVALID_INDEX || info->sample_spec.channels == 0) return;
    listing.snapshot.devices.push_back({
        .id = info->index,
        .isBluetooth = proplistEquals(info->proplist, PA_PROP_DEVICE_BUS, "bluetooth") ||
                       proplistEquals(info->proplist, PA_PROP_DEVICE_API, "bluez"),
        .name = info->name != nullptr ? info->name : "",
        .description = info->description != nullptr ? info->description : "",
    });
}

void collectServer(pa_context*, const pa_server_info* info, void* userData) {
    auto& listing = *static_cast<Listing*>(userData);
    if (info != nullptr && info->default_source_name != nullptr)
        listing.defaultSourceName = info->default_source_name;
    listing.connection->signal();
}

} // namespace

AudioInputSnapshot currentPulseAudioInputs() {
    try {
        PulseAudioConnection connection;
        Listing listing;
        listing.connection = &connection;
        // Declared last and so released first, before the connection's destructor stops the loop.
        PulseAudioConnection::Lock lock(connection);
        // Without the default's name the devices are still worth listing, so this failure does not
        // end the query.
        if (!connection.await(pa_context_get_server_info(connection.context(), collectServer, &listing)))
            listing.defaultSourceName.clear();
        if (!connection.await(pa_context_get_source_info_list(connection.context(), collectSource, &listing)))
            return {};
        listing.snapshot.defaultInput = listing.defaultSourceIndex;
        return listing.snapshot;
    } catch (const CaptureUnavailableError&) {
        return {};
    }
}

} // namespace platform
