/*
 * Turns each login state into its short log text; loginStatusText reaches these through
 * std::visit, and states with data quote it, as in connected("@user@host").
 */
#include "core/features/login/LoginStatus.h"

namespace orvell {

std::string LoginIdle::text() const {
    return "idle";
}

std::string LoginConnecting::text() const {
    return "connecting";
}

std::string LoginAwaitingBrowserAuth::text() const {
    return "awaitingBrowserAuth";
}

std::string LoginExchangingToken::text() const {
    return "exchangingToken";
}

std::string LoginConnected::text() const {
    return "connected(\"" + handle + "\")";
}

std::string LoginFailed::text() const {
    return "failed(\"" + error + "\")";
}

} // namespace orvell
