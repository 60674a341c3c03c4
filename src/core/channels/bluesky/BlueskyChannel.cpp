/*
 * Posts listens to Bluesky automatically and offers a menu action that opens the manual post
 * dialog. An automatic post passes the setting, the credentials, the rendered text and the size
 * limits in turn before anything is sent. If the server then reports an expired token, the channel
 * signs in once more with the stored app password and tries the post a second time. Credentials
 * are cleared only when signing in again is impossible or refused, and a publication is recorded
 * only after a post succeeded.
 */
#include "core/channels/bluesky/BlueskyChannel.h"

#include "core/channels/bluesky/BlueskyPostLimits.h"
#include "core/channels/http/ServiceLog.h"
#include "core/channels/posting/AutomaticPost.h"
#include "core/channels/scrobbling/KeychainCredentials.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"

#include <exception>
#include <utility>

namespace orvell {

namespace {

constexpr auto category = BlueskyChannel::logCategory;

std::string prefix(const TrackWithContext& listen) {
    return "[" + listen.listen.id.toString() + "] ";
}

// A channel without a keychain reads as one whose items are all missing, so callers need no
// separate check.
std::optional<std::string> itemOf(const std::optional<ChannelKeychain>& keychain, const char* key) {
    return keychain ? readCredential(*keychain, key) : std::nullopt;
}

BlueskyError missingPlaceholderData(const PostText& post) {
    return BlueskyError::postFailed(platform::localized(
        "channel.bluesky.post.missingPlaceholderData", "Missing placeholder data: {}",
        "Automatic Bluesky posting error when template placeholders cannot resolve. The interpolated "
        "placeholder "
        "IDs are template data and must remain verbatim. Bluesky is a protected service name.",
        post.unresolvedList()));
}

// Reports both measures, since a text can break either limit alone: an emoji may be one grapheme
// but many bytes.
BlueskyError exceedsLimits(const std::string& text) {
    return BlueskyError::postFailed(platform::localized(
        "channel.bluesky.post.exceedsLimits", "Post exceeds limits (graphemes: {}/{}, bytes: {}/{})",
        "Automatic Bluesky posting error when rendered content exceeds service limits. Interpolated counts "
        "and "
        "limits are runtime values and must remain verbatim. Bluesky is a protected service name.",
        graphemeCount(text), blueskyMaxGraphemes, text.size(), blueskyMaxBytes));
}

// A failure after which the stored app password may still be good.
bool isTransient(const std::exception& error) {
    // An exception of another type makes the cast give null and counts as transient. Only a
    // BlueskyError other than a network or rate-limit one lets the caller delete the credentials.
    const auto* bluesky = dynamic_cast<const BlueskyError*>(&error);
    return bluesky == nullptr || bluesky->errorCase() == BlueskyError::Case::networkError ||
           bluesky->errorCase() == BlueskyError::Case::rateLimited;
}

std::string postActionLabel(const std::optional<std::string>& handle) {
    if (handle) {
        return platform::localized(
            "channel.trackAction.bluesky.post", "Post to {}",
            "Track Action that opens the Bluesky manual post dialog for the interpolated account handle. The "
            "stored handle may omit @; render exactly one @ prefix. Bluesky is a protected service name.",
            blueskyDisplayHandle(*handle));
    }
    return platform::localized("channel.trackAction.bluesky.post.default", "Post to Bluesky",
                               "Track action that opens the manual post dialog for Bluesky. Bluesky is a "
                               "protected service name and must remain verbatim.");
}

} // namespace

std::string BlueskyChannel::defaultDisplayName() {
    return "Bluesky";
}

// Asks the account keychain for the type as a whole, while isConfigured() looks into the keychain
// of this one instance.
bool BlueskyChannel::isTypeConfigured() {
    return platform::dependency<BlueskyKeychainClientKey>().isAuthenticated();
}

BlueskyChannel::BlueskyChannel(ChannelInstanceID instanceID, std::string displayName,
                               ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain)
    : OutputChannelOf(std::move(instanceID), std::move(displayName), std::move(config)),
      keychain_(std::move(keychain)), client_(platform::dependency<BlueskyClientKey>()),
      accountKeychain_(platform::dependency<BlueskyKeychainClientKey>()),
      dialogs_(platform::dependency<ManualPostDialogClientKey>()),
      publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()) {}

bool BlueskyChannel::isConfigured() const {
    // Both items are needed: write() refuses to post when either is missing.
    return itemOf(keychain_, "accessToken") && itemOf(keychain_, "handle");
}

std::vector<ChannelTrackAction> BlueskyChannel::trackActions() const {
    if (!isConfigured()) return {};
    const auto always = [](const TrackWithContext&) { return true; };
    // The functions capture their own copies of the clients and not the channel, so an action
    // stays usable after the channel is gone. The handle is looked up each time the label is asked
    // for, so the label follows a change of account.
    return {ChannelTrackAction{
        .id = "post",
        .label = [accountKeychain = accountKeychain_](
                     const TrackWithContext&) { return postActionLabel(accountKeychain.handle()); },
        .systemImage = "paperplane",
        .isAvailable = always,
        .isEnabled = always,
        .perform = [dialogs = dialogs_](const TrackWithContext& track,
                                        std::stop_token) { dialogs.openBlueskyPostDialog(track); },
    }};
}

void BlueskyChannel::write(const TrackWithContext& listen, std::stop_token stop) const {
    const auto linePrefix = prefix(listen);
    // Comes first, so that a channel with posting turned off ends quietly and raises no error
    // about credentials or templates.
    if (!isAutoPostEnabled(config())) {
        plintha::log(category, linePrefix + "Auto-posting disabled, skipping");
        return;
    }
    if (!itemOf(keychain_, "accessToken") || !itemOf(keychain_, "handle"))
        throw BlueskyError(BlueskyError::Case::notAuthenticated);

    const auto post = postText(automaticPostTemplate(config()), listen);
    // Checked before the limits, because the counts of a text with gaps would say nothing useful.
    // Both checks come before the request, so a text that can't be posted costs no call.
    if (!post.unresolvedPlaceholderIDs.empty()) throw missingPlaceholderData(post);
    if (!isWithinBlueskyPostLimits(post.text)) throw exceedsLimits(post.text);

    std::string uri;
    try {
        plintha::log(category, linePrefix + "Posting to Bluesky");
        uri = client_.createPost(post.text, stop);
        plintha::log(category, linePrefix + "Posted successfully (uri: " + uri + ")");
    } catch (const BlueskyError& error) {
        // Only an expired token can be mended here. Other failures are logged and go on to the
        // caller unchanged.
        if (error.errorCase() != BlueskyError::Case::tokenExpired) {
            logFailure(category, linePrefix + "Post failed: " + error.what());
            throw;
        }
        logFailure(category, linePrefix + "Post failed: token expired, attempting re-auth");
        // An exception thrown from inside this handler is not caught by the handler below, so a
        // failed second attempt leaves write() directly.
        uri = postAfterSigningInAgain(post.text, linePrefix, stop);
    } catch (const std::exception& error) {
        logFailure(category, linePrefix + "Post failed: " + error.what());
        throw;
    }
    // Reached only with the address of a post that exists, from the first attempt or the second.
    // It stands outside the try block, so a problem in recording is not logged as a failed post
    // and can't start another one.
    recordPostedPublication(publicationPersistence_, listen, instanceID(), uri, category);
}

// Called only after write() has read credentials from the keychain, so keychain_ holds a value
// here and in clearCredentials().
std::string BlueskyChannel::postAfterSigningInAgain(const std::string& text, const std::string& linePrefix,
                                                    const std::stop_token& stop) const {
    const auto handle = itemOf(keychain_, "handle");
    // Without a handle the password is of no use, so it isn't even read, and both cases end in the
    // same branch.
    const auto appPassword = handle ? itemOf(keychain_, "appPassword") : std::nullopt;
    if (!appPassword) {
        logFailure(category, linePrefix + "No app password stored, clearing credentials");
        clearCredentials();
        throw BlueskyError(BlueskyError::Case::tokenExpired);
    }
    BlueskySession session;
    try {
        session = client_.login(*handle, *appPassword, stop);
    } catch (const std::exception& error) {
        // A dropped connection or a rate limit says nothing about the password. Clearing it then
        // would force the user to sign in by hand after a passing fault.
        if (isTransient(error)) {
            logFailure(category, linePrefix + "Re-auth failed with transient error, preserving credentials");
            throw;
        }
        logFailure(category, linePrefix + "Re-auth failed with auth error, clearing credentials");
        clearCredentials();
        // The caller gets the expired token as the reason, not the sign-in error, the same as when
        // no password was stored.
        throw BlueskyError(BlueskyError::Case::tokenExpired);
    }
    try {
        keychain_->set(session.accessToken, "accessToken");
        keychain_->set(session.refreshToken, "refreshToken");
        keychain_->set(session.did, "did");
        keychain_->set(session.serviceURL, "serviceURL");
    } catch (const std::exception& error) {
        // A keychain failure is logged but doesn't stop the retry. The app password and the handle
        // are not rewritten, as they were just used to sign in.
        logFailure(category, linePrefix + "Failed to persist refreshed tokens to keychain: " + error.what());
    }
    plintha::log(category, linePrefix + "Re-authenticated, retrying post");
    // This attempt has no handler around it. A second expired token goes to the caller, so one
    // write signs in again at most once and can't loop.
    auto uri = client_.createPost(text, stop);
    plintha::log(category, linePrefix + "Posted after re-auth (uri: " + uri + ")");
    return uri;
}

void BlueskyChannel::clearCredentials() const {
    try {
        keychain_->deleteAll();
    } catch (const std::exception&) {
        // deleteAll() has logged the failure; the error the caller throws says what matters.
    }
}

std::string blueskyDisplayHandle(std::string_view handle) {
    // Strips all leading "@" before adding one: "alice.example" and "@@alice.example" both give
    // "@alice.example". A handle that is empty or consists only of "@" gives a bare "@", where
    // substr() with npos would throw.
    const auto first = handle.find_first_not_of('@');
    return "@" + std::string(first == std::string_view::npos ? std::string_view() : handle.substr(first));
}

} // namespace orvell
