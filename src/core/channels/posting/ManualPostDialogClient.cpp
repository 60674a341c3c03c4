/*
 * Provides the two starting values of the dialog client, both made of placeholders that open no
 * window. The live one stands until the application puts its own functions in; the test one makes
 * a test fail loudly when it opens a dialog without replacing the function.
 */
#include "core/channels/posting/ManualPostDialogClient.h"

#include "platform/dependencies/Unimplemented.h"
#include "platform/dependencies/Unwired.h"

namespace orvell {

ManualPostDialogClient ManualPostDialogClientKey::liveValue() {
    return {
        .openActivityPubPostDialog = platform::unwired<void(const TrackWithContext&)>(
            "ManualPostDialogClient.openActivityPubPostDialog"),
        .openBlueskyPostDialog =
            platform::unwired<void(const TrackWithContext&)>("ManualPostDialogClient.openBlueskyPostDialog"),
    };
}

ManualPostDialogClient ManualPostDialogClientKey::testValue() {
    using platform::unimplemented;
    // The strings repeat the member names by hand, so renaming a member means changing its string
    // here and in liveValue.
    return {
        .openActivityPubPostDialog =
            unimplemented<void(const TrackWithContext&)>("ManualPostDialogClient.openActivityPubPostDialog"),
        .openBlueskyPostDialog =
            unimplemented<void(const TrackWithContext&)>("ManualPostDialogClient.openBlueskyPostDialog"),
    };
}

} // namespace orvell
