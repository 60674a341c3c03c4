/*
 * Builds the show, copy and scrobble actions out of closures that are evaluated when the action is
 * queried or run, not when it is built. Show and copy ask the same page function for their
 * availability and again for their effect, and both effects go through one main-queue helper. The
 * scrobble action takes its availability from the listen's publications, its outbox entry and its
 * age, and hands the actual sending to the write it was given.
 */
#include "core/channels/scrobbling/ScrobbleTrackActions.h"

#include "core/clients/OpenURLClient.h"
#include "core/events/SettingsKeys.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DateGenerator.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/desktop/Pasteboard.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"

#include <chrono>
#include <utility>

namespace orvell {

namespace {

// Runs the job in place when the caller is already on the main queue, so its effect is complete on
// return. From another thread the job is only posted, and the caller goes on before it has run.
void onMainQueue(platform::MainQueue::Job job) {
    auto& queue = platform::MainQueue::shared();
    if (queue.isCurrent()) {
        job();
    } else {
        queue.post(std::move(job));
    }
}

void copyToPasteboard(std::string text) {
    // The capture list is evaluated on the calling thread, so the pasteboard is looked up there
    // and not on the main queue. The job owns the text because it may run after the caller has
    // returned.
    onMainQueue([pasteboard = platform::dependency<plintha::PasteboardKey>(), text = std::move(text)] {
        pasteboard(text);
    });
}

std::function<bool(const TrackWithContext&)> hasTrackURL(TrackURL trackURL) {
    return [trackURL = std::move(trackURL)](const TrackWithContext& listen) {
        return trackURL(listen).has_value();
    };
}

bool isWebURL(const std::string& url) {
    const auto components = plintha::URLComponents::parse(url);
    if (!components || !components->scheme || components->host().empty()) return false;
    const auto scheme = plintha::lowercased(*components->scheme);
    return scheme == "http" || scheme == "https";
}

bool always(const TrackWithContext&) {
    return true;
}

} // namespace

bool canOfferManualScrobble(const TrackWithContext& listen, const ChannelInstanceID& instanceID,
                            platform::Date now, double publishDelaySeconds) {
    // A publication decides first, so a listen that was published stays refused even when its
    // outbox entry says failed.
    if (listen.publication(instanceID)) return false;
    if (const auto entry = listen.outboxEntry(instanceID);
        entry && (entry->status == OutboxStatus::pending || entry->status == OutboxStatus::inFlight)) {
        return false;
    }
    // The bound is inclusive: with a delay of 300 s a listen aged 300 s is offered and one aged
    // 299 s is not. The floating-point duration keeps fractions of a second in the setting.
    return now - listen.listen.recognizedAt >= std::chrono::duration<double>(publishDelaySeconds);
}

void openOnMainQueue(const std::string& url) {
    // The link came from a web service; handing another scheme to the desktop could start any
    // application that claims it.
    if (!isWebURL(url)) {
        plintha::logWarning("ChannelTrackActions",
                            "Refusing to open a track link that is not an http or https URL");
        return;
    }
    // Copies the address into the job, since the reference may be gone by the time a posted job
    // runs.
    onMainQueue([openURL = platform::dependency<OpenURLClientKey>(), url] { openURL.open(url); });
}

ChannelTrackAction showTrackAction(std::string label, TrackURL trackURL) {
    return {
        .id = "open",
        .label = ChannelTrackAction::fixedLabel(std::move(label)),
        .isAvailable = hasTrackURL(trackURL),
        .isEnabled = always,
        .perform =
            [trackURL](const TrackWithContext& listen, std::stop_token) {
                // The page is asked for again because it may have changed since availability was
                // evaluated.
                if (const auto url = trackURL(listen)) openOnMainQueue(*url);
            },
    };
}

// The parent action does nothing when performed; the work lies in its two sub-actions, each with
// its own copy of the page function. Their labels are localized once, when the action is built.
ChannelTrackAction copyLinkAction(std::string label, TrackURL trackURL) {
    return {
        .id = "copyLink",
        .label = ChannelTrackAction::fixedLabel(std::move(label)),
        .isAvailable = hasTrackURL(trackURL),
        .isEnabled = always,
        .perform = [](const TrackWithContext&, std::stop_token) {},
        .subActions =
            {
                {
                    .id = "copyPlainURL",
                    .label = platform::localized("channel.trackAction.copy.plainURL", "Plain URL",
                                                 "Copies a track's page address as it is"),
                    .perform =
                        [trackURL](const TrackWithContext& listen, std::stop_token) {
                            if (const auto url = trackURL(listen)) copyToPasteboard(*url);
                        },
                },
                {
                    .id = "copyMarkdown",
                    .label = platform::localized("channel.trackAction.copy.markdown", "Markdown",
                                                 "Copies a track's page address as a Markdown link"),
                    .perform =
                        [trackURL](const TrackWithContext& listen, std::stop_token) {
                            const auto url = trackURL(listen);
                            // Has to come before the text is put together, as dereferencing an
                            // empty optional is undefined.
                            if (!url) return;
                            copyToPasteboard("[" + listen.track.artist + " - " + listen.track.title + "](" +
                                             *url + ")");
                        },
                },
            },
    };
}

// Performing the action goes straight to the write and does not evaluate availability again, so a
// caller has to check that first.
ChannelTrackAction manualScrobbleAction(ChannelInstanceID instanceID, ListenWrite write) {
    return {
        .id = "scrobble",
        .label = ChannelTrackAction::fixedLabel(
            platform::localized("channel.trackAction.scrobble", "Scrobble track",
                                "Publishes a listen to a scrobbling service now")),
        .systemImage = "arrow.up.circle",
        .isAvailable =
            [instanceID = std::move(instanceID)](const TrackWithContext& listen) {
                // Clock and settings are looked up inside the closure; captured outside, they
                // would freeze at the time the action was built. A listen aged 200 s is refused at
                // a delay of 300 s and offered at the next evaluation once the delay is lowered to
                // 60 s.
                const auto now = platform::dependency<platform::DateGeneratorKey>().now();
                const auto publishDelay =
                    SettingsKeys::publishDelaySeconds(*platform::dependency<platform::UserDefaultsKey>());
                return canOfferManualScrobble(listen, instanceID, now, publishDelay);
            },
        .isEnabled = always,
        .perform = std::move(write),
    };
}

} // namespace orvell
