#pragma once

#include "platform/updater/AppcastItem.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace platform {

// Which of the updater's three checks a cycle belongs to.
enum class UpdateCheckKind { updates, updatesInBackground, updateInformation };

enum class UpdaterErrorCode {
    // The cycle ended without a valid update; the usual end of a check that found nothing.
    noUpdateFound,
    // The request came while a check or an update session was running and was refused.
    checkInProgress,
    // The feed could not be fetched.
    feedUnavailable,
    // The feed could not be read.
    invalidFeed,
};

struct UpdaterError {
    UpdaterErrorCode code{};
    std::string message{};
    friend bool operator==(const UpdaterError&, const UpdaterError&) = default;
};

struct UserUpdateState {
    bool userInitiated = false;
};

// Told about each update cycle, on the main queue.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual std::set<std::string> allowedChannels() { return {}; }
    virtual void didFinishLoadingAppcast(const Appcast&) {}
    // The item to offer: an item of the feed, AppcastItem::emptyAppcastItem() for none, or
    // nothing to let the updater choose the newest compatible item itself.
    virtual std::optional<AppcastItem> bestValidUpdate(const Appcast&) { return std::nullopt; }
    virtual void didFindValidUpdate(const AppcastItem&) {}
    virtual void didNotFindUpdate(const UpdaterError&) {}
    // The update's page was not opened: its address is not a web (https or http) address.
    virtual void didRefuseInstallPage(const std::string& /*url*/) {}
    // Every cycle ends with this call, refused requests included.
    virtual void didFinishUpdateCycle(UpdateCheckKind, const std::optional<UpdaterError>&) {}
};

// Decides with the updater how found updates reach the user, on the main queue.
class UserDriverDelegate {
public:
    virtual ~UserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() const { return false; }
    // False takes a scheduled update away from the standard window: the application announces it.
    virtual bool shouldHandleShowingScheduledUpdate(const AppcastItem&, bool /*immediateFocus*/) {
        return true;
    }
    virtual void willHandleShowingUpdate(bool /*handleShowingUpdate*/, const AppcastItem&, UserUpdateState) {}
    virtual void didReceiveUserAttention(const AppcastItem&) {}
    virtual void willFinishUpdateSession() {}
};

// The updater's standard window.
class UserDriver {
public:
    enum class Choice { install, later };
    using Reply = std::function<void(Choice)>;

    virtual ~UserDriver() = default;
    // Shows the update; `reply` is called once, with the user's choice.
    virtual void showUpdateFound(const AppcastItem& item, UserUpdateState state, Reply reply) = 0;
    // Brings the shown update to the front.
    virtual void showUpdateInFocus() = 0;
    // A check the user asked for found nothing newer.
    virtual void showUpdateNotFound() = 0;
    // A check the user asked for failed.
    virtual void showUpdaterError(const UpdaterError& error) = 0;
};

} // namespace platform
