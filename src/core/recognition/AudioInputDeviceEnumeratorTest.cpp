/*
 * Checks the device choice against hand-built snapshots, then the test and live values of the
 * recognition input clients. A table of cases covers the choice without a name, and a separate
 * test covers a chosen name. The test values are called while a temporary issue reporter collects
 * their complaints, which are then compared in call order.
 */
#include "core/recognition/AudioInputDeviceEnumerator.h"
#include "core/recognition/MicrophonePermissionChecker.h"
#include "core/recognition/MusicKitAuthorizationChecker.h"
#include "platform/issuereporting/IssueReporting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

// Leaves the name at its default; a test that chooses by name sets it afterwards.
platform::AudioInputDevice device(std::uint32_t id, bool isBluetooth = false) {
    platform::AudioInputDevice device;
    device.id = id;
    device.isBluetooth = isBluetooth;
    return device;
}

struct PreferenceCase {
    std::string name;
    platform::AudioInputSnapshot snapshot;
    std::optional<std::uint32_t> expected;
};

class PreferredCaptureDeviceTest : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(PreferredCaptureDeviceTest, PrefersTheDefaultAmongWiredInputs) {
    EXPECT_EQ(preferredCaptureDeviceID(GetParam().snapshot), GetParam().expected);
}

TEST(ChosenCaptureDeviceTest, TheChosenInputWinsWhileItIsThere) {
    auto headset = device(4, true);
    headset.name = "bluez_input.headset";
    auto wired = device(9);
    wired.name = "alsa_input.usb";
    // The first element holds the devices, the second the default's id, here the wired input.
    const platform::AudioInputSnapshot snapshot{{headset, wired}, 9};
    // Chosen by the user, a headset is taken even though it is never preferred.
    EXPECT_EQ(preferredCaptureDeviceID(snapshot, "bluez_input.headset"), 4U);
    // Unplugged: the preferred input stands in, and the choice stays for when it comes back.
    EXPECT_EQ(preferredCaptureDeviceID(snapshot, "alsa_input.gone"), 9U);
    // An empty name skips the lookup by name and gives the same answer as no name.
    EXPECT_EQ(preferredCaptureDeviceID(snapshot, ""), 9U);
}

// Each row reads name, {devices, default}, expected id. In "WiredOverADefaultHeadset" the default
// 4 is dropped as a headset, which leaves 9. The names become part of the test names, so they must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, PreferredCaptureDeviceTest,
    ::testing::Values(PreferenceCase{"NoDevices", {{}, 7}, std::nullopt},
                      PreferenceCase{"OnlyABluetoothHeadset", {{device(4, true)}, std::nullopt}, 4},
                      PreferenceCase{"WiredOverADefaultHeadset", {{device(4, true), device(9)}, 4}, 9},
                      PreferenceCase{"TheDefaultOfTwoWired", {{device(2), device(3)}, 3}, 3},
                      PreferenceCase{"TheFirstWithoutDefault", {{device(2), device(3)}, std::nullopt}, 2},
                      PreferenceCase{"TheFirstWhenTheDefaultIsNoInput", {{device(2), device(3)}, 11}, 2},
                      PreferenceCase{
                          "TheDefaultAmongHeadsetsOnly", {{device(4, true), device(5, true)}, 5}, 5}),
    [](const auto& info) { return info.param.name; });

// Collects issue reports while it lives. The reporter it installs points to this object, so the
// destructor must replace it before `messages` goes; the replacement turns any later report into a
// test failure.
class ReportedIssues {
public:
    ReportedIssues() {
        platform::setIssueReporter([this](std::string_view message) { messages.emplace_back(message); });
    }
    ~ReportedIssues() {
        platform::setIssueReporter([](std::string_view message) { ADD_FAILURE() << message; });
    }
    std::vector<std::string> messages;
};

TEST(InputClientTestValuesTest, ReportWhatIsUnimplementedAndAnswerNeutrally) {
    ReportedIssues issues;

    EXPECT_EQ(AudioInputDeviceEnumeratorKey::testValue().currentInputs(), platform::AudioInputSnapshot{});
    EXPECT_EQ(MicrophonePermissionCheckerKey::testValue().authorizationStatus(),
              MicrophoneAuthorizationStatus::authorized);
    EXPECT_EQ(MusicKitAuthorizationCheckerKey::testValue().currentStatus(),
              MusicAuthorizationStatus::authorized);

    // The comparison is exact: two reports in call order, and none from the MusicKit checker
    // although its test value was called as well.
    EXPECT_EQ(issues.messages,
              (std::vector<std::string>{"Unimplemented: AudioInputDeviceEnumerator.currentInputs",
                                        "Unimplemented: MicrophonePermissionChecker.authorizationStatus"}));
}

TEST(InputClientTestValuesTest, TheDesktopAsksForNoPermission) {
    EXPECT_EQ(MicrophonePermissionCheckerKey::liveValue().authorizationStatus(),
              MicrophoneAuthorizationStatus::authorized);
    EXPECT_EQ(MusicKitAuthorizationCheckerKey::liveValue().currentStatus(),
              MusicAuthorizationStatus::authorized);
}

} // namespace
} // namespace orvell
