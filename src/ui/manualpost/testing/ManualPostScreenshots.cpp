/*
 * Adds pictures of both post dialogs to a catalog, each dialog once at rest and once while
 * sending. An entry builds its dialog only when it is run, from a fixed demo track and demo
 * accounts that replace the user's own for as long as the picture takes.
 */
#include "ui/manualpost/testing/ManualPostScreenshots.h"

#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/bluesky/BlueskyKeychainClient.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "ui/manualpost/ManualPostDialogs.h"

#include <QPixmap>

namespace orvell::testing {

namespace {

// The literals must be valid UUIDs, since the parse results are dereferenced unchecked. The listen
// carries the track's ID, so that the two belong together.
TrackWithContext demoTrack() {
    const auto trackID = *platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    return {
        .track = {.id = trackID,
                  .title = "Everything In Its Right Place",
                  .artist = "Radiohead",
                  .appleMusicURL = "https://music.apple.com/album/kid-a/1097861387?i=1097861567",
                  .firstReleaseDate = "2000-10-02"},
        .listen = {.id = *platform::UUID::parse("0B1F0E2C-5A4D-4F77-9C3B-2D9E1A6F8B10"), .trackID = trackID}};
}

platform::DependencyScope demoAccounts() {
    return platform::DependencyScope([](platform::DependencyValues& values) {
        // Settings held in memory keep the dialog from reading or changing stored ones.
        values.set<platform::UserDefaultsKey>(platform::UserDefaults::inMemory());
        auto activityPub = ActivityPubKeychainClientKey::testValue();
        activityPub.serverHost = [] { return std::optional<std::string>("mastodon.social"); };
        values.set<ActivityPubKeychainClientKey>(activityPub);
        auto bluesky = BlueskyKeychainClientKey::testValue();
        bluesky.handle = [] { return std::optional<std::string>("alice.bsky.social"); };
        values.set<BlueskyKeychainClientKey>(bluesky);
        auto registry = ChannelRegistryKey::testValue();
        registry.instancesOfType = [](ChannelType) { return std::vector<OutputChannelPtr>{}; };
        values.set<ChannelRegistryKey>(registry);
        values.set<ChannelPublicationPersistenceKey>(ChannelPublicationPersistenceKey::testValue());
    });
}

// `isPosting`: as the dialog shows while the post is being sent.
template <class Dialog>
QImage render(bool isPosting) {
    // Needs a name and its place before the dialog: it is then destroyed after it, and the demo
    // account is there from the dialog's title onwards.
    const auto accounts = demoAccounts();
    typename Dialog::State state{.track = demoTrack()};
    // Set in the initial state, which shows the sending look without a PostTapped and so without a
    // post.
    state.isPosting = isPosting;
    // No owner waits for the closing, hence the null callback. grab() paints the dialog without
    // showing it on screen.
    Dialog dialog(std::move(state), nullptr);
    return dialog.grab().toImage();
}

} // namespace

void addManualPostScreenshots(plintha::ScreenshotCatalog& catalog) {
    catalog.add("post-dialog-activitypub",
                [] { return render<ManualPostDialogs::ActivityPubDialog>(false); });
    catalog.add("post-dialog-activitypub-posting",
                [] { return render<ManualPostDialogs::ActivityPubDialog>(true); });
    catalog.add("post-dialog-bluesky", [] { return render<ManualPostDialogs::BlueskyDialog>(false); });
    catalog.add("post-dialog-bluesky-posting", [] { return render<ManualPostDialogs::BlueskyDialog>(true); });
}

} // namespace orvell::testing
