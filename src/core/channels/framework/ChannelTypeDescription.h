#pragma once

#include "core/channels/framework/ChannelDiagnosticsChapter.h"
#include "core/channels/framework/ChannelFactory.h"
#include "core/database/ChannelCapability.h"
#include "core/database/ChannelInstance.h"
#include "core/database/ChannelType.h"
#include "core/database/LegacyChannelSetup.h"
#include "core/database/TrackWithEnrichments.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace orvell {

// Where a recent listen's submenu shows the per-track actions of a type's instances.
enum class TrackMenuPlacement {
    none,
    // A submenu of its own per instance, with a lookup status row while the lookup runs.
    serviceSubmenu,
    // A section per instance, under the instance's name.
    actionSection,
};

// What the application knows of a kind of channel before any instance of it exists, kept in the
// type's own folder beside its code and registered in one line (see standardChannelTypes()).
// Publishing, the registry, the menus, notifications and diagnostics ask the description instead
// of naming types. How a failure of the type's channel classifies is said by its errors
// themselves (ClassifiedError).
struct ChannelTypeDescription {
    ChannelType type{};
    std::set<ChannelCapability> capabilities{};

    // Whether listens imported from the Shazam library go out to the type's instances; posting
    // and exporting them would flood the user's feeds and files with old songs.
    bool publishesImportedListens = false;
    // A configuration key whose value must not be blank before listens are routed to an instance
    // automatically, such as the workflow to run.
    std::optional<std::string> automaticPublishingNeeds{};
    // A configuration switch that must be "true" before a listen is published on request.
    std::optional<std::string> publishNowSwitch{};

    // Whether the user may add further instances, each under a generated identifier.
    bool takesFurtherInstances = false;
    // How older versions kept the type; its `type` is filled in by the catalog.
    LegacyChannelSetup legacy{};

    // Whether the type's track actions wait for that lookup, whose page they link to.
    bool trackActionsAwaitEnrichment = false;

    TrackMenuPlacement trackMenuPlacement = TrackMenuPlacement::none;
    // Whether a listen's publications to the type are listed under "Scrobbled to…".
    bool listsPublications = false;
    // The track's page at the service, which a click on a track notification or on the widget
    // opens when the user chose the type; null for a type without pages.
    std::function<std::optional<std::string>(const TrackWithEnrichments& track)> trackPage{};
    // Whether choosing the type for notification clicks runs the user's click workflow.
    bool runsClickWorkflow = false;

    // "Channel: <name>" in the diagnostics report.
    std::string diagnosticsTitle{};
    // The rows of the type's chapter after "Enabled".
    std::function<void(ChannelDiagnosticsChapter& chapter)> diagnostics{};

    // How instances of the type are built; none while this build has no channel of the type.
    std::optional<ChannelRegistration> channel{};
};

} // namespace orvell
