/*
 * Chooses a recording device from a snapshot in steps that narrow the list: an exact name match
 * ends the search at once, and otherwise the snapshot's default or the first candidate is taken.
 * The key's factories decide where snapshots come from.
 */
#include "core/recognition/AudioInputDeviceEnumerator.h"

#include "platform/audio/PulseAudioInputs.h"
#include "platform/dependencies/Unimplemented.h"

#include <algorithm>
#include <vector>

namespace orvell {

std::optional<std::uint32_t> preferredCaptureDeviceID(const platform::AudioInputSnapshot& snapshot,
                                                      std::string_view chosenName) {
    if (snapshot.devices.empty()) return std::nullopt;
    if (!chosenName.empty()) {
        const auto chosen =
            std::ranges::find(snapshot.devices, chosenName, &platform::AudioInputDevice::name);
        if (chosen != snapshot.devices.end()) return chosen->id;
    }
    std::vector<platform::AudioInputDevice> candidates;
    std::ranges::copy_if(snapshot.devices, std::back_inserter(candidates),
                         [](const platform::AudioInputDevice& device) { return !device.isBluetooth; });
    // Falling back to the whole list keeps front() below valid, as the snapshot is known to hold a
    // device by now.
    if (candidates.empty()) candidates = snapshot.devices;
    if (snapshot.defaultInput) {
        const auto isDefault = [&](const platform::AudioInputDevice& device) {
            return device.id == *snapshot.defaultInput;
        };
        // A default that is not a candidate is passed over: with headset 4 as the default beside
        // wired 9, the candidates are {9}, so 9 is returned.
        if (std::ranges::any_of(candidates, isDefault)) return *snapshot.defaultInput;
    }
    return candidates.front().id;
}

AudioInputDeviceEnumerator AudioInputDeviceEnumeratorKey::liveValue() {
    return {.currentInputs = &platform::currentPulseAudioInputs};
}

AudioInputDeviceEnumerator AudioInputDeviceEnumeratorKey::testValue() {
    return {.currentInputs = platform::unimplemented<platform::AudioInputSnapshot()>(
                "AudioInputDeviceEnumerator.currentInputs", platform::AudioInputSnapshot{})};
}

} // namespace orvell
