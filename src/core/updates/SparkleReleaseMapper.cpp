/*
 * Copies a feed item into the release the policy engine and the events work with, building its
 * identifier and choosing one source of release notes.
 */
#include "core/updates/SparkleReleaseMapper.h"

namespace orvell {

UpdateRelease SparkleReleaseMapper::map(const platform::AppcastItem& item) const {
    UpdateRelease release;
    release.id.rawValue = item.versionString;
    if (const auto address = item.installPage()) release.id.rawValue += "|" + *address;
    release.version = item.versionString;
    release.displayVersion = item.displayVersionString;
    release.publicationDate = item.date;
    // Presence decides, not content: an empty description still wins over a notes address. With
    // neither, the notes keep their default value.
    if (item.itemDescription)
        release.releaseNotes =
            UpdateRelease::EmbeddedNotes{*item.itemDescription, item.itemDescriptionFormat};
    else if (item.releaseNotesURL)
        release.releaseNotes = UpdateRelease::RemoteNotes{*item.releaseNotesURL};
    release.isCritical = item.isCriticalUpdate;
    release.isInformationOnly = item.isInformationOnlyUpdate;
    release.channel = item.channel;
    release.minimumSystemVersion = item.minimumSystemVersion;
    release.maximumSystemVersion = item.maximumSystemVersion;
    // One failed check is enough to make the release incompatible.
    release.isCompatible = item.minimumOperatingSystemVersionIsOK && item.maximumOperatingSystemVersionIsOK &&
                           item.minimumUpdateVersionIsOK;
    return release;
}

} // namespace orvell
