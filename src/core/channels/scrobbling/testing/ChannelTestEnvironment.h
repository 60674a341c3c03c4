#pragma once

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/http/testing/ClientTestEnvironment.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/foundation/UUID.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvell {

// What a channel test runs on besides its service's client: the dependencies of
// ClientTestEnvironment, a captured system log, in-memory settings as the standard suite, the
// in-memory keychain, and
// recorders in place of the publication store, error tracking, the browser, the clipboard and the
// enrichment service (which records waited and started lookups alike). Install it before making
// the channel under test.
class ChannelTestEnvironment {
public:
    struct StoredPublication {
        platform::UUID listenID{};
        ChannelInstanceID instanceID{};
        std::optional<std::string> externalID{};
        std::optional<std::string> externalMetadata{};

        friend bool operator==(const StoredPublication&, const StoredPublication&) = default;
    };

    struct Recorded {
        std::mutex mutex;
        std::vector<StoredPublication> publications;
        std::exception_ptr storeFailure;
        std::vector<std::string> openedURLs;
        std::vector<std::string> pasteboardTexts;
        std::vector<std::pair<platform::UUID, ChannelType>> enrichmentRequests;
    };

    ChannelTestEnvironment();

    ChannelTestEnvironment(const ChannelTestEnvironment&) = delete;
    ChannelTestEnvironment& operator=(const ChannelTestEnvironment&) = delete;

    ClientTestEnvironment& client() { return client_; }
    platform::UserDefaults& settings() const { return *settings_; }
    platform::InMemoryKeychain& keychain() const { return *keychain_; }
    plintha::RecordingErrorHandler& errorHandler() const { return *errorHandler_; }

    // Keychain items as (key, value).
    using Items = std::vector<std::pair<std::string, std::string>>;

    // The keychain of the instance `instanceID`, holding exactly `items`.
    ChannelKeychain instanceKeychain(const std::string& instanceID, const Items& items = {}) const;

    // A `Channel` of the instance `instanceID` with "baseURL" in its configuration when one is
    // given, and a keychain holding exactly `items`.
    template <class Channel>
    Channel channel(const std::string& instanceID, const std::optional<std::string>& baseURL,
                    const Items& items, std::string displayName = "My channel") const {
        ChannelInstance::Configuration config;
        if (baseURL) config["baseURL"] = *baseURL;
        return Channel(ChannelInstanceID{instanceID}, std::move(displayName), std::move(config),
                       instanceKeychain(instanceID, items));
    }

    // `key` holding `value`, or nothing without a value.
    static Items item(const std::string& key, const std::optional<std::string>& value);

    // Every later store throws `failure`; a null one ends that.
    void failPublicationStore(std::exception_ptr failure);

    std::vector<StoredPublication> publications() const;
    std::vector<std::string> openedURLs() const;
    std::vector<std::string> pasteboardTexts() const;
    std::vector<std::pair<platform::UUID, ChannelType>> enrichmentRequests() const;

    // The system log lines of `category` at `level`, in order.
    std::vector<std::string> logged(std::string_view category, platform::SystemLogLevel level) const;

private:
    platform::ScopedCapturingSystemLog systemLog_;
    ClientTestEnvironment client_;
    std::shared_ptr<platform::UserDefaults> settings_ = platform::UserDefaults::inMemory();
    std::shared_ptr<platform::InMemoryKeychain> keychain_ = std::make_shared<platform::InMemoryKeychain>();
    std::shared_ptr<plintha::RecordingErrorHandler> errorHandler_ =
        std::make_shared<plintha::RecordingErrorHandler>();
    std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
    platform::DependencyScope scope_;
};

} // namespace orvell
