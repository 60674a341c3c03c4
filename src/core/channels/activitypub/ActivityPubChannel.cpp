/*
 * Turns a listen into a post on the instance's server and offers a track action for posting by
 * hand. The automatic path is write: it checks the setting and the account, fills the template,
 * asks the server for its character limit, shortens the text to it, publishes, and then records
 * the publication. Failures before publishing leave nothing on the server, and the record comes
 * last because it needs the identifier the server gave. The track action posts nothing itself; it
 * hands the track to the manual post dialog.
 */
#include "core/channels/activitypub/ActivityPubChannel.h"

#include "core/channels/activitypub/ActivityPubCharacterCount.h"
#include "core/channels/activitypub/ActivityPubKeychainClient.h"
#include "core/channels/activitypub/ActivityPubPostVisibility.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/posting/AutomaticPost.h"
#include "core/channels/posting/ManualPostDialogClient.h"
#include "core/channels/scrobbling/KeychainCredentials.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace orvell {

namespace {

constexpr auto category = ActivityPubChannel::logCategory;

std::string prefix(const TrackWithContext& listen) {
    return "[" + listen.listen.id.toString() + "] ";
}

// A missing entry and a value that names no known visibility both count as public, so a bad
// setting never stops a post.
ActivityPubPostVisibility visibility(const ChannelInstance::Configuration& config) {
    const auto found = config.find("visibility");
    if (found == config.end()) return ActivityPubPostVisibility::publicVisibility;
    return fromRawValue<ActivityPubPostVisibility>(found->second)
        .value_or(ActivityPubPostVisibility::publicVisibility);
}

ActivityPubError missingPlaceholderData(const PostText& post) {
    return ActivityPubError::postFailed(platform::localized(
        "channel.activityPub.post.missingPlaceholderData", "Missing placeholder data: {}",
        "Automatic ActivityPub posting error when template placeholders cannot resolve. The interpolated "
        "placeholder IDs are template data and must remain verbatim. ActivityPub is a protected protocol "
        "name.",
        post.unresolvedList()));
}

// The post as the server takes it: shortened at a word when it is longer than the server's limit,
// which a template filled with long titles can make it.
std::string fittingText(const std::string& text, std::size_t characterLimit, const std::string& linePrefix) {
    // No value means that not even the first word fits within the limit; there is nothing sensible
    // to send then, so the post fails.
    auto fitting = shortenedToCharacterLimit(text, characterLimit);
    if (!fitting) throw ActivityPubError::postTooLong(characterLimit);
    if (*fitting != text) {
        plintha::log(category, linePrefix + "Post shortened to the server's limit of " +
                                   std::to_string(characterLimit) + " characters");
    }
    // The explicit move is needed to avoid a copy, since the returned string is inside the
    // optional and not a local variable itself.
    return std::move(*fitting);
}

std::string postActionLabel(const std::optional<std::string>& host) {
    if (host) {
        return platform::localized(
            "channel.trackAction.activityPub.post", "Post to {}",
            "Track action that opens the manual post dialog for an ActivityPub server. The "
            "interpolated server name is user configuration and must remain verbatim.",
            *host);
    }
    return platform::localized(
        "channel.trackAction.activityPub.post.default", "Post to Mastodon",
        "Track action that opens the manual post dialog for the default Mastodon server. "
        "Mastodon is a protected service name and must remain verbatim.");
}

} // namespace

std::string ActivityPubChannel::defaultDisplayName() {
    return "Mastodon / ActivityPub";
}

bool ActivityPubChannel::isTypeConfigured() {
    return platform::dependency<ActivityPubKeychainClientKey>().isAuthenticated();
}

// The client and the persistence are taken once, here, so write keeps using those in force at
// construction, while trackActions looks its dependencies up on each call.
ActivityPubChannel::ActivityPubChannel(ChannelInstanceID instanceID, std::string displayName,
                                       ChannelInstance::Configuration config,
                                       std::optional<ChannelKeychain> keychain)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      keychain_(std::move(keychain)), client_(platform::dependency<ActivityPubClientKey>()),
      publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()) {}

// Weaker than the check in write, which also needs the stored server address to parse. An instance
// can therefore count as configured and still fail there with notAuthenticated.
bool ActivityPubChannel::isConfigured() const {
    return keychain_ && readCredential(*keychain_, "accessToken") && readCredential(*keychain_, "serverURL");
}

std::vector<ChannelTrackAction> ActivityPubChannel::trackActions() const {
    if (!isConfigured()) return {};
    // Both clients are captured by value, so the returned action holds no reference to this
    // channel and may outlive it. The label asks for the host each time it is built and so follows
    // a change of server.
    const auto keychain = platform::dependency<ActivityPubKeychainClientKey>();
    const auto dialogs = platform::dependency<ManualPostDialogClientKey>();
    const auto always = [](const TrackWithContext&) { return true; };
    return {ChannelTrackAction{
        .id = "post",
        .label = [keychain](const TrackWithContext&) { return postActionLabel(keychain.serverHost()); },
        .systemImage = "paperplane",
        .isAvailable = always,
        .isEnabled = always,
        .perform = [dialogs](const TrackWithContext& track,
                             std::stop_token) { dialogs.openActivityPubPostDialog(track); },
    }};
}

// Depends only on the listen and the instance, not on the text, so a repeated attempt keeps its
// key even if the template was edited in between. The line break keeps the two parts apart:
// without it, "1" with "23" and "12" with "3" would both be hashed as "123".
std::string ActivityPubChannel::idempotencyKey(const TrackWithContext& listen,
                                               const ChannelInstanceID& instanceID) {
    return plintha::sha256(listen.listen.id.toString() + "\n" + instanceID.rawValue);
}

void ActivityPubChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto linePrefix = prefix(listen);
    // Checked before the account, so an instance with posting switched off returns normally even
    // when it has no credentials.
    if (!isAutoPostEnabled(config())) {
        plintha::log(category, linePrefix + "Auto-posting disabled, skipping");
        return;
    }
    if (!keychain_) throw ActivityPubError(ActivityPubError::Case::notAuthenticated);
    const auto accessToken = readCredential(*keychain_, "accessToken");
    const auto serverURL = readCredential(*keychain_, "serverURL");
    const auto server = serverURL ? plintha::URLComponents::parse(*serverURL) : std::nullopt;
    // One check covers a missing token, a missing address and an address that does not parse.
    if (!accessToken || !server) throw ActivityPubError(ActivityPubError::Case::notAuthenticated);

    const auto post = postText(automaticPostTemplate(config()), listen);
    // Thrown before the try block, so no request has been made and the failure line below is not
    // logged for it.
    if (!post.unresolvedPlaceholderIDs.empty()) throw missingPlaceholderData(post);

    const auto host = server->host();
    plintha::log(category, linePrefix + "Posting to " + (host.empty() ? "unknown" : host));
    std::string postID;
    // Covers the limit lookup and the shortening as well as the publishing, so a failure in any of
    // them is logged with the listen's prefix. The bare throw passes on the same exception with
    // its own type, which callers need to tell the cases apart.
    try {
        const auto text =
            fittingText(post.text, client_.statusCharacterLimit(*serverURL, *accessToken, stop), linePrefix);
        postID = client_.publishPost(*serverURL, *accessToken, text, visibility(config()),
                                     idempotencyKey(listen, instanceID()), stop);
    } catch (const std::exception& error) {
        logFailure(category, linePrefix + "Post failed: " + error.what());
        throw;
    }
    plintha::log(category, linePrefix + "Posted successfully (id: " + postID + ")");
    // Stays outside the try block: the post is already out, so trouble from here on must not be
    // logged as a failed post.
    recordPostedPublication(publicationPersistence_, listen, instanceID(), postID, category);
}

} // namespace orvell
