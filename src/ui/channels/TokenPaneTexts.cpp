/*
 * Supplies the wording of the token pane, with one function for each of four channel kinds and
 * make choosing between them. The pane calls make once while it is built and, for a self-hosted
 * server, again whenever an instance is presented, so that the server's current name appears. Some
 * members steer the pane as well as label it: the XRPC label decides whether that field exists,
 * the Markdown flag how the guidance is rendered, and the profile prefix whether the account name
 * becomes a link. Texts are looked up by key, with the English wording and a note on its use
 * beside it.
 */
#include "ui/channels/TokenPaneTexts.h"

#include "ui/channels/PaneText.h"

namespace orvell {

namespace {

// Takes no name, because the service's own name is written into the texts. The server heading,
// field labels and server guidance are left out: the pane builds that section just for the
// self-hosted kinds and does not read them here. The guidance contains a Markdown link, so
// guidanceIsMarkdown has to be true; as plain text the label would show the brackets and the
// address, with nothing to click. A translation has to keep the link intact for the same reason.
TokenPaneTexts listenBrainzTexts() {
    // C++20 requires these named members to follow the order in which TokenPaneTexts declares
    // them, so a new text goes in at its declared place. A member left out still compiles and
    // takes its default, which means a forgotten label shows up as a blank in the pane and not as
    // a build error. The {} in the hint is filled with documentationOrigin, and the path after it
    // brings its own leading slash. The profile prefix ends in a slash, ready for the account name
    // to follow.
    return {
        .enable =
            paneText("channel.configuration.listenBrainz.enable", "Enable ListenBrainz scrobbling",
                     "Toggle at the top of the ListenBrainz configuration that enables or disables this "
                     "channel. ListenBrainz is a protected service name and must remain verbatim."),
        .hint = platform::localized("channel.configuration.listenBrainz.description",
                                    "Scrobble your recognized tracks to your ListenBrainz profile. "
                                    "[Learn more…]({}/orvell/channel-listenbrainz/)",
                                    "Help below the ListenBrainz enable toggle. Preserve the Markdown "
                                    "documentation URL. ListenBrainz must remain verbatim.",
                                    documentationOrigin),
        .authorizationHeading = paneText("channel.configuration.listenBrainz.authorization", "Authorization",
                                         "Section heading for authorization settings in the ListenBrainz "
                                         "channel."),
        .guidance = paneText("channel.listenBrainz.guidance.userToken",
                             "Enter your ListenBrainz user token below. You can find it on your "
                             "[ListenBrainz settings page](https://listenbrainz.org/settings/).",
                             "Guidance above the ListenBrainz User Token field. Preserve the Markdown link "
                             "and URL. ListenBrainz must remain verbatim."),
        .guidanceIsMarkdown = true,
        .tokenLabel = paneText("channel.configuration.listenBrainz.userToken", "User Token",
                               "Field label for the user token in the ListenBrainz channel settings."),
        .save = paneText("channel.configuration.listenBrainz.saveToken", "Save Token",
                         "Button that checks the entered ListenBrainz user token and stores it."),
        .validating = paneText("channel.configuration.listenBrainz.validating", "Validating…",
                               "Save button of the ListenBrainz channel while the token is checked."),
        .connectedAs = paneText("channel.configuration.listenBrainz.connectedAs", "Connected as",
                                "Label before the connected ListenBrainz account name."),
        .test = paneText("channel.configuration.listenBrainz.testConnection", "Test Connection",
                         "Button that checks the stored ListenBrainz token against the service."),
        .connectionOK = paneText("channel.configuration.listenBrainz.connectionOK", "Connection OK",
                                 "Test button of the ListenBrainz channel after a successful check."),
        .disconnect = paneText("channel.configuration.listenBrainz.disconnect", "Disconnect",
                               "Button that removes the stored ListenBrainz credentials."),
        .automaticHeading = paneText("channel.configuration.listenBrainz.automatic", "Automatic",
                                     "Section heading for automatic settings in the ListenBrainz channel."),
        .automaticToggle = paneText("channel.configuration.listenBrainz.automaticPosting.description",
                                    "Automatically scrobble new tracks",
                                    "Toggle in the ListenBrainz channel settings. When enabled, Orvell "
                                    "scrobbles each newly recognized track automatically."),
        .profilePrefix = "https://listenbrainz.org/user/"};
}

// Follows the ListenBrainz set member for member, but calls the credential an API key in the field
// label, the save button and the guidance. The pane treats it the same way: whatever is typed
// reaches the store as the token. Captions such as "Validating…" and "Connected as" have the same
// English as in the other sets yet their own keys, so a change to one channel's wording does not
// reach the others and has to be repeated where it should apply.
TokenPaneTexts rockskyTexts() {
    // The blank line inside the hint makes two Markdown paragraphs; a single line break would run
    // the note about track details into the sentence with the link. As with ListenBrainz, the
    // guidance link needs the Markdown flag, and the prefix lets the pane link the connected name
    // to its profile page.
    return {
        .enable = paneText("channel.configuration.rocksky.enable", "Enable Rocksky scrobbling",
                           "Toggle at the top of the Rocksky configuration that enables or disables this "
                           "channel. Rocksky is a protected service name and must remain verbatim."),
        .hint = platform::localized(
            "channel.configuration.rocksky.description",
            "Scrobble your recognized tracks to Rocksky. [Learn more…]({}/orvell/channel-rocksky/)\n\n"
            "Track details from Rocksky are only fetched and stored while this channel is active.",
            "Help below the Rocksky enable toggle. Explain that recognized tracks are scrobbled and that "
            "details are only stored while active; preserve the Markdown documentation URL. Rocksky is a "
            "protected service name and must remain verbatim.",
            documentationOrigin),
        .authorizationHeading =
            paneText("channel.configuration.rocksky.authorization", "Authorization",
                     "Section heading for authorization settings in the Rocksky channel."),
        .guidance = paneText("channel.rocksky.guidance.apiKey",
                             "Enter your Rocksky API key below. You can find it on your "
                             "[Rocksky API Applications page](https://rocksky.app/apikeys).",
                             "Guidance above the Rocksky API Key field. Explain where to find the key and "
                             "preserve the Markdown link and URL. Rocksky is a protected service name and "
                             "must remain verbatim."),
        .guidanceIsMarkdown = true,
        .tokenLabel = paneText("channel.configuration.rocksky.apiKey", "API Key",
                               "Field label for api key in the Rocksky channel settings."),
        .save =
            paneText("channel.configuration.rocksky.saveKey", "Save Key",
                     "In the Rocksky channel configuration, this is the button that stores the entered API "
                     "key in the Keychain. Rocksky and API must remain verbatim."),
        .validating =
            paneText("channel.configuration.rocksky.validating", "Validating…",
                     "In the Rocksky channel configuration, this is the status message shown while the "
                     "saved API token is validated. Rocksky and API must remain verbatim."),
        .connectedAs = paneText("channel.configuration.rocksky.connectedAs", "Connected as",
                                "In the Rocksky channel configuration, this is the label preceding the "
                                "authenticated account name. Rocksky and API must remain verbatim."),
        .test = paneText("channel.configuration.rocksky.testConnection", "Test Connection",
                         "In the Rocksky channel configuration, this is the button that checks the saved "
                         "credentials against the service. Rocksky and API must remain verbatim."),
        .connectionOK = paneText("channel.configuration.rocksky.connectionOK", "Connection OK",
                                 "In the Rocksky channel configuration, this is the success status after a "
                                 "credential check succeeds. Rocksky and API must remain verbatim."),
        .disconnect =
            paneText("channel.configuration.rocksky.disconnect", "Disconnect",
                     "In the Rocksky channel configuration, this is the button that removes saved "
                     "credentials and returns the channel to its unconfigured state. Rocksky and API "
                     "must remain verbatim."),
        .automaticHeading = paneText("channel.configuration.rocksky.automatic", "Automatic",
                                     "Section heading for automatic settings in the Rocksky channel."),
        .automaticToggle = paneText(
            "channel.configuration.rocksky.automaticPosting.description", "Automatically scrobble new tracks",
            "Toggle in the Rocksky channel settings. When enabled, Orvell scrobbles each "
            "newly recognized track automatically. Rocksky is a protected service name "
            "and must remain verbatim."),
        .profilePrefix = "https://rocksky.app/profile/"};
}

// The name goes into two texts, the enable switch and the token prompt: for "Home" they read
// "Enable Home scrobbling" and "Enter your user token to connect to Home." These are also the two
// texts that present puts back into their widgets after a rename. If another label should carry
// the name, present has to refresh it too, or the pane would go on showing the default name it was
// built with. The hint speaks of compatible services in general and does not change with the name.
TokenPaneTexts lbCompatibleTexts(const std::string& name) {
    // Three members are left out on purpose for the pane's sake. Without an XRPC label the
    // constructor adds no such field. Without guidanceIsMarkdown the prompt is plain text, so a
    // server called "*Home*" keeps its asterisks. Without a profile prefix the connected name is
    // shown as text and not as a link. The server guidance does not depend on that flag: its label
    // is always set to Markdown, which is why it can use a code span and a list, and the list
    // needs the blank line before it.
    return {
        .enable =
            paneText("channel.configuration.lbCompatible.enable", "Enable {} scrobbling",
                     "Toggle at the top of a ListenBrainz-compatible server's configuration. The argument "
                     "is the server's name.",
                     name),
        .hint =
            platform::localized("channel.listenBrainzCompatible.enableScrobbling",
                                "Scrobble your recognized tracks to a ListenBrainz-compatible service (e.g., "
                                "Koito, multi-scrobbler). [Learn more…]({}/orvell/"
                                "channel-listenbrainz-compatible/)",
                                "Help below the enable toggle of a ListenBrainz-compatible server. Preserve "
                                "the Markdown documentation URL.",
                                documentationOrigin),
        .serverHeading =
            paneText("channel.server.section", "Server", "Section heading for a server's address."),
        .displayNameLabel = paneText("channel.server.displayName", "Display Name",
                                     "Field label for the name of a self-hosted server."),
        .baseURLLabel = paneText("channel.server.apiBaseURL", "API Base URL",
                                 "Field label for the API address of a self-hosted server."),
        .serverGuidance =
            paneText("channel.listenBrainzCompatible.guidance.serverURL",
                     "Enter the full URL where the ListenBrainz-compatible API is hosted. The app "
                     "will append endpoints like `/1/submit-listens` to this URL. Examples:\n\n"
                     "- https://api.listenbrainz.org\n"
                     "- https://koito.example.com/apis/listenbrainz",
                     "Guidance under the address of a ListenBrainz-compatible server. Keep the "
                     "path and the two example addresses verbatim."),
        .authorizationHeading =
            paneText("channel.authorization.section", "Authorization", "Section heading for credentials."),
        .guidance =
            paneText("channel.lbCompatible.token.prompt", "Enter your user token to connect to {}.",
                     "Prompt above the token field of a ListenBrainz-compatible server. The argument is "
                     "the server's name.",
                     name),
        .tokenLabel =
            paneText("channel.authorization.userToken", "User Token", "Field label for a user token."),
        .save = paneText("channel.authorization.saveToken", "Save Token",
                         "Button that checks the entered token and stores it."),
        .validating = paneText("channel.authorization.validating", "Validating…",
                               "Save button while the token is checked."),
        .connectedAs = paneText("channel.connection.connectedAs", "Connected as",
                                "Label before the connected account name."),
        .test = paneText("channel.connection.test", "Test Connection",
                         "Button that checks the stored credentials against the server."),
        .connectionOK =
            paneText("channel.connection.ok", "Connection OK", "Test button after a successful check."),
        .disconnect = paneText("channel.connection.disconnect", "Disconnect",
                               "Button that removes stored credentials."),
        .automaticHeading =
            paneText("channel.automatic.section", "Automatic", "Section heading for automatic settings."),
        .automaticToggle = paneText("channel.automatic.scrobble", "Automatically scrobble new tracks",
                                    "Toggle that scrobbles each newly recognized track automatically.")};
}

// Differs from the compatible server's set mainly in the second address. Filling xrpcBaseURLLabel
// is what makes the pane create that field, connect its commit and keep its error label, so
// emptying the text would remove the field and not just its caption. The word "optional" in the
// label agrees with the pane's rule for showing the authorization section, which asks for a
// display name and a base URL and ignores the XRPC address.
TokenPaneTexts customRockskyTexts(const std::string& name) {
    // The server's name is passed as an argument and is not part of a key, so one translation
    // serves all custom servers, whatever they are called. A translated text has to keep its {}
    // for the name to appear. For a server named "Home" the prompt becomes "Enter your API key to
    // connect to Home." The prompt is shown as plain text here too, and the missing profile prefix
    // leaves the connected name unlinked.
    return {
        .enable =
            paneText("channel.configuration.customRocksky.enable", "Enable {} scrobbling",
                     "Toggle at the top of a custom Rocksky server's configuration. The argument is the "
                     "server's name.",
                     name),
        .hint = platform::localized("channel.configuration.customRocksky.description",
                                    "Scrobble your recognized tracks to a custom Rocksky instance. "
                                    "[Learn more…]({}/orvell/channel-rocksky-compatible/)",
                                    "Help below the enable toggle of a custom Rocksky server. Preserve the "
                                    "Markdown documentation URL. Rocksky must remain verbatim.",
                                    documentationOrigin),
        .serverHeading = paneText("channel.configuration.customRocksky.server", "Server",
                                  "Section heading for the addresses of a custom Rocksky server."),
        .displayNameLabel = paneText("channel.configuration.customRocksky.displayName", "Display Name",
                                     "Field label for the name of a custom Rocksky server."),
        .baseURLLabel =
            paneText("channel.configuration.customRocksky.server.apiURL", "ListenBrainz-compatible API URL",
                     "Field label for the scrobbling address of a custom Rocksky server."),
        .xrpcBaseURLLabel =
            paneText("channel.configuration.customRocksky.server.xrpcURL", "XRPC API URL (optional)",
                     "Field label for the optional XRPC address of a custom Rocksky server."),
        .serverGuidance =
            paneText("channel.customRocksky.guidance.serverURL",
                     "Enter the scrobbling URL (e.g., https://scrobble.example.com). The XRPC API "
                     "URL is only needed for track links (e.g., https://api.example.com).",
                     "Guidance under the addresses of a custom Rocksky server. Keep the example "
                     "addresses verbatim."),
        .authorizationHeading = paneText("channel.configuration.customRocksky.authorization", "Authorization",
                                         "Section heading for the credentials of a custom Rocksky server."),
        .guidance = paneText("channel.configuration.customRocksky.credentials.prompt",
                             "Enter your API key to connect to {}.",
                             "Prompt above the key field of a custom Rocksky server. The argument is the "
                             "server's name.",
                             name),
        .tokenLabel = paneText("channel.configuration.customRocksky.apiKey", "API Key",
                               "Field label for the API key of a custom Rocksky server."),
        .save = paneText("channel.configuration.customRocksky.saveKey", "Save Key",
                         "Button that checks the entered API key and stores it."),
        .validating = paneText("channel.configuration.customRocksky.validating", "Validating…",
                               "Save button of a custom Rocksky server while the key is checked."),
        .connectedAs = paneText("channel.configuration.customRocksky.connectedAs", "Connected as",
                                "Label before the connected account name of a custom Rocksky server."),
        .test = paneText("channel.configuration.customRocksky.testConnection", "Test Connection",
                         "Button that checks the stored key against the custom Rocksky server."),
        .connectionOK = paneText("channel.configuration.customRocksky.connectionOK", "Connection OK",
                                 "Test button of a custom Rocksky server after a successful check."),
        .disconnect = paneText("channel.configuration.customRocksky.disconnect", "Disconnect",
                               "Button that removes the stored credentials of a custom Rocksky server."),
        .automaticHeading = paneText("channel.configuration.customRocksky.automatic", "Automatic",
                                     "Section heading for automatic settings of a custom Rocksky server."),
        .automaticToggle = paneText("channel.configuration.customRocksky.automaticPosting.description",
                                    "Automatically scrobble new tracks",
                                    "Toggle that scrobbles each newly recognized track to the custom Rocksky "
                                    "server automatically.")};
}

} // namespace

// Builds a fresh set on each call and keeps nothing, so a caller that wants a new name to show has
// to call again and update its widgets. The pane passes the type's default name at first, since it
// has no instance yet, and later the instance's localized display name. Between two calls for the
// same type just the texts containing the name differ, which lets the pane keep its layout and
// replace a few strings.
TokenPaneTexts TokenPaneTexts::make(ChannelType type, const std::string& shownName) {
    switch (type) {
    // The name is not used for the two hosted services. The pane does not remake their texts on
    // present either, so what the constructor set stays valid.
    case ChannelType::listenbrainz:
        return listenBrainzTexts();
    case ChannelType::rocksky:
        return rockskyTexts();
    // This is the one set with an XRPC label, so a pane of this type has three server fields where
    // the compatible server has two.
    case ChannelType::customRocksky:
        return customRockskyTexts(shownName);
    // Covers lbCompatible and any type without a case above. This matches the fallback of
    // serviceFor in the pane, but isSelfHosted names its two types outright: another type landing
    // here would get these texts without the server section, and its server labels would go
    // unread. Adding a token channel therefore means looking at all three places together.
    default:
        return lbCompatibleTexts(shownName);
    }
}

} // namespace orvell
