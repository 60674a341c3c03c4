/*
 * Checks that one flag alone is enough, and that the dialog callback counts only when it is passed
 * in.
 */
#include "core/lifecycle/AppWindowVisibility.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

TEST(AppWindowVisibilityTest, AnyWindowFlagOrAnOpenPostDialogCounts) {
    platform::SharedValues flags;
    bool dialogVisible = false;
    const auto dialog = [&dialogVisible] { return dialogVisible; };
    EXPECT_FALSE(anyAppWindowVisible(flags, dialog));

    // Each flag is cleared before the next is set, so an ignored flag cannot pass on the strength
    // of an earlier one.
    for (const auto flag : appWindowFlags) {
        SCOPED_TRACE(std::string(flag));
        flags.set(flag, true);
        EXPECT_TRUE(anyAppWindowVisible(flags, dialog));
        flags.set(flag, false);
        EXPECT_FALSE(anyAppWindowVisible(flags, dialog));
    }

    dialogVisible = true;
    EXPECT_TRUE(anyAppWindowVisible(flags, dialog));
    EXPECT_FALSE(anyAppWindowVisible(flags, {}));
}

} // namespace
} // namespace orvell
