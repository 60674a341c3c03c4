/*
 * Runs xrpcAddressRefusal over a table of typed addresses, which also exercises isServerAddress
 * behind it.
 */
#include "core/features/channelpanes/ServerAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

struct Case {
    std::string text;
    bool isRefused;
};

TEST(ServerAddressTest, TheXRPCAddressIsEmptyOrAnHttpAddressWithAHost) {
    const std::vector<Case> cases{
        {"", false},
        {"  \t", false},
        {"https://api.example.com", false},
        {"HTTPS://API.example.com/", false},
        {" http://localhost:8080/xrpc ", false},
        {"ftp://api.example.com", true},
        {"https://", true},
        {"api.example.com", true},
        {"not a url", true},
    };
    for (const auto& [text, isRefused] : cases) {
        const auto refusal = xrpcAddressRefusal(text);
        EXPECT_EQ(refusal.has_value(), isRefused) << text;
        if (refusal) {
            EXPECT_EQ(*refusal, "Enter a valid http:// or https:// URL");
        }
    }
}

} // namespace
} // namespace orvell
