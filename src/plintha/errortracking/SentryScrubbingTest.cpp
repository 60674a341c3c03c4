#include "plintha/errortracking/SentryScrubbing.h"

#include <gtest/gtest.h>

#include <ostream>

namespace plintha {
namespace {

struct UrlCase {
    std::string url;
    std::string address;
    std::string query;

    friend std::ostream& operator<<(std::ostream& stream, const UrlCase& example) {
        return stream << example.url;
    }
};

class SentryScrubbingUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SentryScrubbingUrl, FiltersCredentialsOutOfTheAddressAndQuery) {
    const auto& example = GetParam();
    EXPECT_EQ(SentryScrubbing::url(example.url), example.address);
    EXPECT_EQ(SentryScrubbing::query(example.url), example.query);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, SentryScrubbingUrl,
    testing::Values(
        UrlCase{"https://api.example.org/2.0/", "https://api.example.org/2.0/", ""},
        UrlCase{"https://ws.example.org/2.0/?method=track.scrobble&api_key=abc&sk=def&api_sig=123",
                "https://ws.example.org/2.0/",
                "method=track.scrobble&api_key=[Filtered]&sk=[Filtered]&api_sig=[Filtered]"},
        UrlCase{"https://host/search?q=Song&access%5Ftoken=xyz#part", "https://host/search",
                "q=Song&access%5Ftoken=[Filtered]"},
        UrlCase{"https://user:pass@host:8443/path?page=2", "https://[Filtered]@host:8443/path", "page=2"},
        UrlCase{"https://host/path?flag&token=", "https://host/path", "flag&token=[Filtered]"},
        UrlCase{"https://host/user@example/path", "https://host/user@example/path", ""}));

TEST(SentryScrubbing, FiltersTheValuesOfCredentialHeaders) {
    const platform::HttpHeaders headers{{"Authorization", "Bearer abc"},
                                        {"Content-Type", "application/json"},
                                        {"X-Api-Key", "def"},
                                        {"Set-Cookie", "session=ghi"},
                                        {"User-Agent", "Orvell/2.1"}};
    EXPECT_EQ(SentryScrubbing::headers(headers), nlohmann::json({{"Authorization", "[Filtered]"},
                                                                 {"Content-Type", "application/json"},
                                                                 {"X-Api-Key", "[Filtered]"},
                                                                 {"Set-Cookie", "[Filtered]"},
                                                                 {"User-Agent", "Orvell/2.1"}}));
}

} // namespace
} // namespace plintha
