#pragma once

#include "core/database/ChannelType.h"

#include <QString>

#include <optional>
#include <string>

namespace orvell {

// The texts of a token pane. ListenBrainz and Rocksky have their own keys; a ListenBrainz-compatible
// server uses the shared server, authorization, connection and automatic keys; a custom Rocksky
// server its own keys again. Texts that name a self-hosted server use its shown name.
struct TokenPaneTexts {
    QString enable;
    // Markdown.
    std::string hint;
    QString serverHeading{};
    QString displayNameLabel{};
    QString baseURLLabel{};
    // Empty for servers without an XRPC address.
    QString xrpcBaseURLLabel{};
    // Markdown.
    QString serverGuidance{};
    QString authorizationHeading;
    // Above the token field; Markdown with links for the hosted services, plain text naming the
    // server for the self-hosted ones.
    QString guidance;
    bool guidanceIsMarkdown = false;
    QString tokenLabel;
    QString save;
    QString validating;
    QString connectedAs;
    QString test;
    QString connectionOK;
    QString disconnect;
    QString automaticHeading;
    QString automaticToggle;
    // Where the connected account's page is, before its name; none where the name is plain text.
    std::optional<std::string> profilePrefix{};

    static TokenPaneTexts make(ChannelType type, const std::string& shownName);
};

} // namespace orvell
