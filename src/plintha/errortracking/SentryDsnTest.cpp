#include "plintha/errortracking/SentryDsn.h"

#include <gtest/gtest.h>

#include <ostream>

namespace plintha {
namespace {

struct ValidCase {
    std::string dsn;
    std::string publicKey;
    std::string host;
    std::string envelopeUrl;

    friend std::ostream& operator<<(std::ostream& stream, const ValidCase& example) {
        return stream << example.dsn;
    }
};

class SentryDsnValid : public testing::TestWithParam<ValidCase> {};

TEST_P(SentryDsnValid, GivesTheKeyAndTheEnvelopeEndpoint) {
    const auto& example = GetParam();
    const auto dsn = SentryDsn::parse(example.dsn);
    ASSERT_TRUE(dsn.has_value());
    EXPECT_EQ(dsn->publicKey, example.publicKey);
    EXPECT_EQ(dsn->host, example.host);
    EXPECT_EQ(dsn->envelopeUrl(), example.envelopeUrl);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SentryDsnValid,
    testing::Values(ValidCase{"https://abc123@o1.ingest.sentry.io/4505", "abc123", "o1.ingest.sentry.io",
                              "https://o1.ingest.sentry.io/api/4505/envelope/"},
                    ValidCase{"http://key:secret@127.0.0.1:9000/sub/path/42/", "key", "127.0.0.1:9000",
                              "http://127.0.0.1:9000/sub/path/api/42/envelope/"}));

class SentryDsnInvalid : public testing::TestWithParam<std::string> {};

TEST_P(SentryDsnInvalid, IsRejected) {
    EXPECT_FALSE(SentryDsn::parse(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Names, SentryDsnInvalid,
                         testing::Values("", "not a dsn", "ftp://key@host/1", "https://host/1",
                                         "https://key@host", "https://key@host/", "https://@host/1",
                                         "https://ke y@host/1", "https://key\r\nX-Other: 1@host/1",
                                         "https://key@ho/st?x=1/1"));

TEST(SentryDsn, AuthHeaderCarriesVersionKeyAndClient) {
    EXPECT_EQ(SentryDsn::parse("https://abc123@host/1")->authHeader("orvell-sentry/1.0"),
              "Sentry sentry_version=7, sentry_key=abc123, sentry_client=orvell-sentry/1.0");
}

} // namespace
} // namespace plintha
