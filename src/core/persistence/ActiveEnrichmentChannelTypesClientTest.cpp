/*
 * Checks the live client against a real test database and the test value on its own. Each fixture
 * test stores instances through the database helper, then compares fetch with an exact list, so
 * order and duplicates count as well as membership. The client is built once with five enriching
 * types; what a test varies is the stored rows.
 */
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"

#include "core/database/ChannelInstance.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvell {
namespace {

using enum ChannelType;

// The part of an instance that matters to the client; store fills in the rest.
struct StoredInstance {
    std::string id;
    ChannelType type;
    bool enabled;
};

class ActiveEnrichmentChannelTypesClientTest : public testing::PersistenceTest {
protected:
    // The identifier doubles as the display name, and both must be unique among stored instances,
    // so a test gives each row its own identifier. Sort orders restart at 0 with each call and
    // follow the list.
    void store(const std::vector<StoredInstance>& instances) {
        int sortOrder = 0;
        for (const auto& each : instances) {
            database.insert(ChannelInstance{.instanceID = ChannelInstanceID{each.id},
                                            .channelType = each.type,
                                            .displayName = each.id,
                                            .isEnabled = each.enabled,
                                            .sortOrder = sortOrder++,
                                            .createdAt = now});
        }
    }

    // The types whose descriptions say they can enrich.
    ActiveEnrichmentChannelTypesClient client = ActiveEnrichmentChannelTypesClient::live(
        database.queue(), {lastfm, listenbrainz, deezer, rocksky, spotify});
};

// The first fetch sees an empty table, the second a table whose enriching types are all disabled.
TEST_F(ActiveEnrichmentChannelTypesClientTest, NoInstancesOrNoneEnabledGiveNoTypes) {
    EXPECT_TRUE(client.fetch().empty());
    store({{"lastfm", lastfm, false}, {"deezer", deezer, false}});
    EXPECT_TRUE(client.fetch().empty());
}

// Two enabled lastfm instances collapse into one entry, and the disabled deezer adds none.
TEST_F(ActiveEnrichmentChannelTypesClientTest, EnabledEnrichingTypesOnceEach) {
    store({{"lastfm", lastfm, true}, {"lastfm:0001", lastfm, true}, {"deezer", deezer, false}});
    EXPECT_EQ(client.fetch(), std::vector{lastfm});
}

// All ten instances are enabled, so only the list given to live can keep eight of them out.
TEST_F(ActiveEnrichmentChannelTypesClientTest, TypesThatCannotEnrichDoNotCount) {
    store({{"listenbrainz", listenbrainz, true},
           {"spotify", spotify, true},
           {"lbCompatible:0A7F", lbCompatible, true},
           {"customRocksky:1234", customRocksky, true},
           {"appleMusic", appleMusic, true},
           {"files", files, true},
           {"shortcuts", shortcuts, true},
           {"activitypub", activitypub, true},
           {"bluesky", bluesky, true},
           {"maloja", maloja, true}});
    EXPECT_EQ(client.fetch(), (std::vector{listenbrainz, spotify}));
}

// The rows are stored in exactly the reverse of the expected order, so an answer in stored order
// would fail.
TEST_F(ActiveEnrichmentChannelTypesClientTest, TypesAreSortedByRawValueWhateverTheStoredOrder) {
    store({{"spotify", spotify, true},
           {"rocksky", rocksky, true},
           {"listenbrainz", listenbrainz, true},
           {"lastfm", lastfm, true},
           {"deezer", deezer, true}});
    EXPECT_EQ(client.fetch(), (std::vector{deezer, lastfm, listenbrainz, rocksky, spotify}));
}

// The outer macro wants exactly one failure, the report; a list that was not empty would add a
// second one and fail the test.
TEST(ActiveEnrichmentChannelTypesClientTestValue, ReportsAndAnswersNoTypes) {
    const auto client = ActiveEnrichmentChannelTypesClientKey::testValue();
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(client.fetch().empty()), "ActiveEnrichmentChannelTypesClient.fetch");
}

} // namespace
} // namespace orvell
