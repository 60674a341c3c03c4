/*
 * Checks profileLink against one fixed prefix and a table of names: unreserved characters stay as
 * they are, while reserved and non-ASCII ones are encoded byte by byte.
 */
#include "core/features/channelpanes/ProfileLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

struct Case {
    std::string username;
    std::optional<std::string> link;
};

TEST(ProfileLinkTest, TheNameIsOnePercentEncodedPathSegment) {
    // "ö" is two bytes in UTF-8 and so becomes "%C3%B6"; an empty name gives no link.
    const std::vector<Case> cases{
        {"rob", "https://listenbrainz.org/user/rob"},
        {"a.b-c_d~e", "https://listenbrainz.org/user/a.b-c_d~e"},
        {"dj shadow", "https://listenbrainz.org/user/dj%20shadow"},
        {"../admin?x=1#top", "https://listenbrainz.org/user/..%2Fadmin%3Fx%3D1%23top"},
        {"björk", "https://listenbrainz.org/user/bj%C3%B6rk"},
        {"", std::nullopt},
    };
    for (const auto& [username, link] : cases)
        EXPECT_EQ(profileLink("https://listenbrainz.org/user/", username), link) << username;
}

} // namespace
} // namespace orvell
