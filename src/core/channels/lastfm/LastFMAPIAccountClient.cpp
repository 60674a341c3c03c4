/*
 * Turns changes of the user's API account into sign-outs of the stored Last.fm accounts. The
 * client is a set of closures that share one account store through a shared pointer, so the store
 * lives as long as any of them. Saving and removing change the store first and clear sessions
 * afterwards, so an exception from the store leaves the sessions in place. The live and test
 * values at the end plug the client into the dependency system.
 */
#include "core/channels/lastfm/LastFMAPIAccountClient.h"

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/lastfm/LastFMChannel.h"
#include "core/channels/lastfm/LastFMClient.h"
#include "core/channels/lastfm/LastFMCredentials.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/dependencies/Unimplemented.h"
#include "plintha/diagnosing/Log.h"

#include <utility>

namespace orvell {

namespace {

constexpr std::string_view category = "LastFMAPIAccountClient";

// Last.fm's sessions belong to the API key they were made with: with another key, or none, every
// stored session is useless, so each Last.fm account is signed out.
void signOutEveryLastFMAccount(std::string_view reason) {
    for (const auto& instance : platform::dependency<ChannelInstancePersistenceKey>().fetchAll()) {
        // Accounts of other services keep their credentials.
        if (instance.channelType != LastFMChannel::type) continue;
        LastFMKeychainClient::boundTo(ChannelKeychain(instance.instanceID)).clear();
    }
    plintha::log(category, "Signed out of Last.fm: " + std::string(reason));
}

} // namespace

LastFMAPIAccountClient LastFMAPIAccountClient::over(std::shared_ptr<const LastFMAPIAccounts> accounts) {
    return {
        .source = [accounts] { return accounts->source(); },
        .save =
            [accounts](const LastFMAPIKeyPair& pair, std::stop_token stop) {
                // Read before the save, which changes the key in force. It is false for a first
                // key, for a build key and for the same API key with a new secret, so those saves
                // keep the sessions.
                const bool replacesAnother = accounts->source() == LastFMAPIAccountSource::user &&
                                             accounts->currentAPI()->apiKey() != pair.apiKey;
                accounts->save(pair, std::move(stop));
                if (replacesAnother) signOutEveryLastFMAccount("the API account was replaced");
            },
        .remove =
            [accounts] {
                // Comes first because it can throw, and then nobody may be signed out.
                accounts->remove();
                signOutEveryLastFMAccount("the API account was removed");
            },
    };
}

LastFMAPIAccountClient LastFMAPIAccountClientKey::liveValue() {
    return LastFMAPIAccountClient::over(sharedLastFMAPIAccounts());
}

LastFMAPIAccountClient LastFMAPIAccountClientKey::testValue() {
    return {
        .source = [] { return LastFMAPIAccountSource::none; },
        .save = platform::unimplemented<void(const LastFMAPIKeyPair&, std::stop_token)>(
            "LastFMAPIAccountClient.save"),
        .remove = platform::unimplemented<void()>("LastFMAPIAccountClient.remove"),
    };
}

} // namespace orvell
