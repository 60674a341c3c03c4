#pragma once

#include "core/channels/framework/ChannelTrackAction.h"
#include "core/channels/framework/PublishFailure.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelInstanceID.h"
#include "core/database/ChannelType.h"
#include "core/database/TrackWithContext.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orvell {

// One configured channel instance as the rest of the application talks to it: the publishing
// service publishes through it, the menus read its track actions, recognition tells it what is
// playing, likes and forgotten listens are handed to it. Nobody knows the concrete type behind it.
//
// A channel is immutable once built and shared as OutputChannelPtr between threads; the
// operations of different instances run concurrently. Mutable state (tokens, rate-limit windows)
// lives in the clients a channel holds, never in the channel.
//
// Every concrete type derives from OutputChannelOf<itself> and declares, for the type as a whole
// (read where no instance exists yet, see outputChannelType()):
//
//     static constexpr ChannelType type = ...;  // the type's case
//     static std::string defaultDisplayName();  // the name a new instance is given
//     static bool isTypeConfigured();           // whether the type's default instance, the one
//                                               // whose identifier is the raw value, can work
class OutputChannel {
public:
    virtual ~OutputChannel() = default;

    const ChannelInstanceID& instanceID() const { return instanceID_; }
    // Shown in menus, windows and log lines.
    const std::string& displayName() const { return displayName_; }
    // As stored with the instance; empty for the link-only types.
    const ChannelInstance::Configuration& config() const { return config_; }

    virtual ChannelType channelType() const = 0;
    // Whether this instance has what it needs to work: its credentials, export folder or
    // workflow. May read the keychain and settings, so it is never asked under a lock.
    virtual bool isConfigured() const = 0;
    // The most due outbox entries one publishing run handles, oldest first; none means no limit.
    virtual std::optional<int> publishBatchLimit() const { return std::nullopt; }
    virtual std::vector<ChannelTrackAction> trackActions() const = 0;

    // Publishes the listen; returns only when the service accepted it. A channel that records the
    // service's answer stores the listen's ChannelPublication (ChannelPublicationPersistence.store)
    // before returning: that record is what keeps a listen from going out twice. Throws the
    // service's own error, which says how the outbox worker treats it (ClassifiedError; a
    // rate-limit refusal pauses the instance) and whose what() becomes the outbox entry's
    // message. A stop request ends the exchange with a failure.
    virtual void write(const TrackWithContext& track, std::stop_token stop) const = 0;

    // Best-effort calls: their callers log a failure and go on. By default they do nothing.
    virtual void updateNowPlaying(const TrackWithContext& track, std::stop_token stop) const;
    virtual void like(const TrackWithContext& track, std::stop_token stop) const;
    virtual void unlike(const TrackWithContext& track, std::stop_token stop) const;
    // Removes a listen that the user forgot from the service.
    virtual void deleteListen(const TrackWithContext& track, std::stop_token stop) const;

protected:
    OutputChannel(ChannelInstanceID instanceID, std::string displayName,
                  ChannelInstance::Configuration config = {})
        : instanceID_(std::move(instanceID)), displayName_(std::move(displayName)),
          config_(std::move(config)) {}
    OutputChannel(const OutputChannel&) = default;
    OutputChannel& operator=(const OutputChannel&) = default;

private:
    ChannelInstanceID instanceID_;
    std::string displayName_;
    ChannelInstance::Configuration config_;
};

using OutputChannelPtr = std::shared_ptr<const OutputChannel>;

// The base of a concrete channel type: its `type` constant answers for the type and for every
// instance alike.
template <class Channel>
class OutputChannelOf : public OutputChannel {
public:
    ChannelType channelType() const final { return Channel::type; }

protected:
    using OutputChannel::OutputChannel;
};

// What is known of a kind of channel before any instance of it exists.
struct OutputChannelType {
    ChannelType channelType{};
    // The name a new instance of the type is given.
    std::function<std::string()> defaultDisplayName{};
    // Whether the type's default instance has its credentials or settings.
    std::function<bool()> isConfigured{};
};

template <class Channel>
OutputChannelType outputChannelType() {
    return {.channelType = Channel::type,
            .defaultDisplayName = &Channel::defaultDisplayName,
            .isConfigured = &Channel::isTypeConfigured};
}

} // namespace orvell
