#pragma once

#include "core/channels/framework/ChannelFactory.h"
#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/framework/ExportFilesChannel.h"
#include "core/channels/framework/OutputChannel.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "platform/foundation/UUID.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvell::testing {

// What the fake channels of one registration do and what they were asked. Thread-safe.
class FakeChannelScript {
public:
    struct Call {
        // "write", "updateNowPlaying", "like", "unlike", "deleteListen" or "regenerateAllMonthFiles".
        std::string operation;
        ChannelInstanceID instanceID;
        // The listen handed over; none for regenerateAllMonthFiles.
        std::optional<platform::UUID> listenID;

        friend bool operator==(const Call&, const Call&) = default;
    };

    std::vector<Call> calls() const;

    // Every later call of `operation` records itself, then throws `error`; a null error ends that.
    void setFailure(const std::string& operation, std::exception_ptr error);
    void setTrackActions(std::vector<ChannelTrackAction> actions);
    void setPublishBatchLimit(std::optional<int> limit);

    // For the channels.
    void perform(const std::string& operation, const ChannelInstanceID& instanceID,
                 std::optional<platform::UUID> listenID);
    std::vector<ChannelTrackAction> trackActions() const;
    std::optional<int> publishBatchLimit() const;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::exception_ptr> failures_;
    std::vector<ChannelTrackAction> trackActions_;
    std::optional<int> publishBatchLimit_;
};

// The keychain item whose presence makes a fake channel configured.
inline constexpr const char* fakeChannelCredentialKey = "token";

// A channel of type `Type` that records what it is asked and does what its script says. It is
// configured while its instance's keychain holds "token", and the type while the default
// instance's does.
template <ChannelType Type>
class FakeChannel final : public OutputChannelOf<FakeChannel<Type>>, public ExportFilesChannel {
public:
    static constexpr ChannelType type = Type;
    static std::string defaultDisplayName() { return std::string(orvell::defaultDisplayName(Type)); }
    static bool isTypeConfigured() { return defaultInstanceHasKeychainItem(Type, fakeChannelCredentialKey); }

    FakeChannel(const ChannelInstance& row, ChannelKeychain keychain,
                std::shared_ptr<FakeChannelScript> script)
        : OutputChannelOf<FakeChannel<Type>>(row.instanceID, row.displayName, row.config),
          keychain_(std::move(keychain)), script_(std::move(script)) {}

    const ChannelKeychain& keychain() const { return keychain_; }

    bool isConfigured() const override { return keychain_.string(fakeChannelCredentialKey).has_value(); }
    std::optional<int> publishBatchLimit() const override { return script_->publishBatchLimit(); }
    std::vector<ChannelTrackAction> trackActions() const override { return script_->trackActions(); }

    void write(const TrackWithContext& track, std::stop_token) const override { record("write", track); }
    void updateNowPlaying(const TrackWithContext& track, std::stop_token) const override {
        record("updateNowPlaying", track);
    }
    void like(const TrackWithContext& track, std::stop_token) const override { record("like", track); }
    void unlike(const TrackWithContext& track, std::stop_token) const override { record("unlike", track); }
    void deleteListen(const TrackWithContext& track, std::stop_token) const override {
        record("deleteListen", track);
    }
    // Only a Files instance keeps export files to rewrite.
    void regenerateAllMonthFiles() const override {
        if constexpr (Type == ChannelType::files)
            script_->perform("regenerateAllMonthFiles", this->instanceID(), std::nullopt);
    }

private:
    void record(const std::string& operation, const TrackWithContext& track) const {
        script_->perform(operation, this->instanceID(), track.listen.id);
    }

    ChannelKeychain keychain_;
    std::shared_ptr<FakeChannelScript> script_;
};

// Builds FakeChannel<Type> channels that follow `script`, each with its instance's keychain.
template <ChannelType Type>
ChannelRegistration fakeChannelRegistration(std::shared_ptr<FakeChannelScript> script) {
    return {.type = outputChannelType<FakeChannel<Type>>(),
            .make = [script](const ChannelInstance& row,
                             const KeychainFactory& keychainFactory) -> OutputChannelPtr {
                return std::make_shared<const FakeChannel<Type>>(row, keychainFactory(row.instanceID),
                                                                 script);
            }};
}

} // namespace orvell::testing
