#pragma once

namespace orvell {

// Brings settings that older versions stored in another form to the current one. Runs first
// after launching, before anything reads them.
class UserDefaultsFormatMigration {
public:
    UserDefaultsFormatMigration() = delete;

    // Older versions kept "activityPubVisibility" in the standard user defaults as JSON-encoded
    // data; it becomes the plain raw value of the visibility. A value that does not decode to a
    // visibility is logged and removed, so readers fall back to their default. Changes nothing
    // once the setting is absent or already text, so it may run at every launch.
    static void migrateActivityPubVisibility();
};

} // namespace orvell
