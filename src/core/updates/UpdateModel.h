#pragma once

#include "platform/foundation/Date.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>

namespace orvell {

// Who started an update check.
enum class UpdateCheckOrigin { scheduled, userInitiated };

// Why a check failed.
enum class UpdateCheckFailure { invalidFeed, unavailable };

// One release offered by the update feed.
struct UpdateRelease {
    struct ID {
        std::string rawValue{};
        friend auto operator<=>(const ID&, const ID&) = default;
    };

    // Where the notes of a release are.
    struct EmbeddedNotes {
        std::string content{};
        // The format name exactly as the feed states it; absent differs from empty.
        std::optional<std::string> format{};
        friend bool operator==(const EmbeddedNotes&, const EmbeddedNotes&) = default;
    };
    struct RemoteNotes {
        std::string url{};
        friend bool operator==(const RemoteNotes&, const RemoteNotes&) = default;
    };
    using ReleaseNotes = std::variant<EmbeddedNotes, RemoteNotes>;

    ID id{};
    // The machine version, compared by the policy engine.
    std::string version{};
    // The version as the update texts show it.
    std::string displayVersion{};
    std::optional<platform::Date> publicationDate{};
    std::optional<ReleaseNotes> releaseNotes{};
    bool isCritical = false;
    bool isInformationOnly = false;
    // Absent for the default channel that every installation receives.
    std::optional<std::string> channel{};
    std::optional<std::string> minimumSystemVersion{};
    std::optional<std::string> maximumSystemVersion{};
    // May be installed here: the system and the running version are within the stated bounds.
    bool isCompatible = false;

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

// An identifier is stored as its bare raw string.
void to_json(nlohmann::json& json, const UpdateRelease::ID& id);
void from_json(const nlohmann::json& json, UpdateRelease::ID& id);

// The update status that the service reports and the controller state holds.
struct UpdateAvailability {
    struct Checking {
        UpdateCheckOrigin origin{};
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct UpToDate {
        platform::Date lastCheckedAt{};
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };
    struct Installable {
        UpdateRelease release{};
        friend bool operator==(const Installable&, const Installable&) = default;
    };
    struct Failed {
        UpdateCheckFailure failure{};
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // Update checking is turned off: this build has no update feed.
    struct Disabled {
        friend bool operator==(const Disabled&, const Disabled&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    std::variant<Checking, UpToDate, Installable, Failed, Disabled, Unknown> value{Unknown{}};

    static UpdateAvailability checking(UpdateCheckOrigin origin) { return {Checking{origin}}; }
    static UpdateAvailability upToDate(platform::Date lastCheckedAt) { return {UpToDate{lastCheckedAt}}; }
    static UpdateAvailability installable(UpdateRelease release) { return {Installable{std::move(release)}}; }
    static UpdateAvailability failed(UpdateCheckFailure failure) { return {Failed{failure}}; }
    static UpdateAvailability disabled() { return {Disabled{}}; }
    static UpdateAvailability unknown() { return {Unknown{}}; }

    bool isAvailable() const { return std::holds_alternative<Installable>(value); }
    bool isChecking() const { return std::holds_alternative<Checking>(value); }
    const UpdateRelease* release() const {
        const auto* installable = std::get_if<Installable>(&value);
        return installable ? &installable->release : nullptr;
    }

    friend bool operator==(const UpdateAvailability&, const UpdateAvailability&) = default;
};

// What the update service tells its subscribers.
struct UpdateServiceEvent {
    struct AvailabilityChanged {
        UpdateAvailability availability{};
        friend bool operator==(const AvailabilityChanged&, const AvailabilityChanged&) = default;
    };
    // A scheduled check found a release that the application announces itself.
    struct ScheduledUpdateFound {
        UpdateRelease release{};
        friend bool operator==(const ScheduledUpdateFound&, const ScheduledUpdateFound&) = default;
    };
    // The user turned to the updater's window for the update of this release.
    struct AttentionReceived {
        UpdateRelease::ID id{};
        friend bool operator==(const AttentionReceived&, const AttentionReceived&) = default;
    };
    // The user-facing update session ended.
    struct SessionFinished {
        friend bool operator==(const SessionFinished&, const SessionFinished&) = default;
    };

    std::variant<AvailabilityChanged, ScheduledUpdateFound, AttentionReceived, SessionFinished> value{
        SessionFinished{}};

    friend bool operator==(const UpdateServiceEvent&, const UpdateServiceEvent&) = default;
};

} // namespace orvell
