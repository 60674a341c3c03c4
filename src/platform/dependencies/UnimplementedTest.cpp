/*
 * Checks both forms of unimplemented(): one reports and throws, the other reports and returns a
 * placeholder. A struct of functions stands in for a client, and the failure each call reports is
 * caught by EXPECT_NONFATAL_FAILURE.
 */
#include "platform/dependencies/Unimplemented.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct Persistence {
    std::function<void(int, const std::string&)> markFailed;
    std::function<int(const std::string&)> count;
};

Persistence unimplementedPersistence() {
    return {
        .markFailed = unimplemented<void(int, const std::string&)>("Persistence.markFailed"),
        .count = unimplemented<int(const std::string&)>("Persistence.count", 0),
    };
}

TEST(UnimplementedTest, ReportsTheOperationAndThrowsCarryingItsName) {
    const auto persistence = unimplementedPersistence();
    // The macro accepts exactly one failure, the reported one. A missing throw or a wrong name
    // would add a second and fail the test.
    EXPECT_NONFATAL_FAILURE(
        {
            try {
                persistence.markFailed(1, "reason");
                ADD_FAILURE() << "no error thrown";
            } catch (const UnimplementedError& error) {
                EXPECT_EQ(error.name(), "Persistence.markFailed");
            }
        },
        "Unimplemented: Persistence.markFailed");
}

TEST(UnimplementedTest, PlaceholderVariantReportsAndReturnsThePlaceholder) {
    const auto persistence = unimplementedPersistence();
    // Differs from the placeholder 0, so the check shows that the call's result was assigned.
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = persistence.count("x"), "Unimplemented: Persistence.count");
    EXPECT_EQ(result, 0);
}

TEST(UnimplementedTest, ErrorTextNamesTheOperation) {
    EXPECT_STREQ(UnimplementedError("Client.operation").what(), "Unimplemented: Client.operation");
}

} // namespace
} // namespace platform
