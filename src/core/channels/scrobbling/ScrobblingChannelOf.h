#pragma once

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/channels/scrobbling/ScrobblingChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/TrackWithContext.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "platform/dependencies/DependencyValues.h"

#include <optional>
#include <string>
#include <utility>

namespace orvell {

// The skeleton the scrobbling channels share: the instance's keychain, the service client of
// `ClientKey` and the publication records, both taken from the dependencies in force when the
// channel is made; and the configured checks. Besides the declarations of OutputChannel,
// `Channel` declares the keychain item that holds its credential and whether it sends to a
// server of the user's choice, which the instance keeps under "baseURL":
//
//     static constexpr std::string_view credentialItem = "userToken";
//     static constexpr bool needsServer = true;
template <class Channel, class ClientKey>
class ScrobblingChannelOf : public OutputChannelOf<Channel> {
public:
    // Whether the default instance's keychain holds the credential.
    static bool isTypeConfigured() {
        return defaultInstanceHasKeychainItem(Channel::type, std::string(Channel::credentialItem));
    }

    // The credential is stored, whatever its text, and a server of the user's choice is set.
    bool isConfigured() const override {
        if (Channel::needsServer && !usableBaseURL(this->config())) return false;
        return credential().has_value();
    }

protected:
    ScrobblingChannelOf(ChannelInstanceID instanceID, std::string displayName,
                        ChannelInstance::Configuration config, std::optional<ChannelKeychain> keychain)
        : OutputChannelOf<Channel>(std::move(instanceID), std::move(displayName), std::move(config)),
          keychain_(std::move(keychain)), client_(platform::dependency<ClientKey>()),
          publicationPersistence_(platform::dependency<ChannelPublicationPersistenceKey>()) {}

    // The instance's credential, read afresh; nothing without it or when it cannot be read.
    std::optional<std::string> credential() const {
        return keychainItem(std::string(Channel::credentialItem));
    }
    std::optional<std::string> keychainItem(const std::string& key) const {
        return orvell::credential(keychain_, key);
    }

    const typename ClientKey::Value& client() const { return client_; }

    // Records that the listen went out to this instance, with the service's identifier of it when
    // there is one.
    void recordPublication(const TrackWithContext& listen,
                           std::optional<std::string> externalID = std::nullopt) const {
        publicationPersistence_.store(listen.listen.id, this->instanceID(), std::move(externalID),
                                      std::nullopt);
    }

    // The service's identifier of a listen already recorded as published, learnt afterwards.
    void recordExternalID(const TrackWithContext& listen, const std::string& externalID) const {
        publicationPersistence_.updateExternalID(listen.listen.id, this->instanceID(), externalID);
    }

private:
    std::optional<ChannelKeychain> keychain_;
    typename ClientKey::Value client_;
    ChannelPublicationPersistence publicationPersistence_;
};

} // namespace orvell
