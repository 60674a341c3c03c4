#pragma once

#include <string>
#include <string_view>

namespace orvell {

// The names of the application-wide events on platform::EventBus: the bundle identifier followed
// by the event's own suffix (".trackRecognized" and so on), so that they cannot meet another
// program's names. Each name is formed once, on first use; safe from any thread.
class AppEvents {
public:
    AppEvents() = delete;

    static const std::string& trackRecognized();
    static const std::string& trackPublished();
    static const std::string& trackEnriched();
    static const std::string& trackSentimentChanged();
    static const std::string& trackDeleted();
    // Object: the identifier (platform::UUID) of the listen whose publication was stored.
    static const std::string& channelPublicationStored();
    static const std::string& channelPublishFailed();
    static const std::string& channelConfigurationChanged();

    // Not one of the names above: it carries no bundle identifier, and the ActivityPub login
    // listens for it by this exact name. No object; user info "callbackURL": the callback URL
    // (std::string) as received.
    static constexpr std::string_view activityPubOAuthCallback = "ActivityPubOAuthCallback";
    // The Spotify login's redirect, for the Spotify pane while it is on screen; the same user info.
    static constexpr std::string_view spotifyOAuthCallback = "SpotifyOAuthCallback";
};

} // namespace orvell
