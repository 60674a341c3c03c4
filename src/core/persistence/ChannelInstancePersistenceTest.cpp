/*
 * Checks the live persistence against a real test database, and the test value on its own. Most
 * tests write through the closures and then read back either through them or through the helper
 * that goes around them, so a fault in a query is not hidden by the same fault in the check.
 * Failure tests also compare what is stored afterwards, to show that a refused write leaves
 * nothing behind. Some tests use raw SQL to bring about states that the closures cannot produce.
 */
#include "core/persistence/ChannelInstancePersistence.h"

#include "core/database/ChannelOutbox.h"
#include "core/database/ChannelPublication.h"
#include "core/database/Record.h"
#include "core/persistence/testing/PersistenceTestDatabase.h"
#include "platform/database/DatabaseError.h"
#include "platform/dependencies/Unimplemented.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::date;

// Builds a complete record with a non-empty config and a fixed creation time, so comparing whole
// records also covers how those columns are stored and read back.
ChannelInstance instance(std::string id, ChannelType type, std::string name, int sortOrder,
                         bool enabled = true) {
    return ChannelInstance{.instanceID = ChannelInstanceID{std::move(id)},
                           .channelType = type,
                           .displayName = std::move(name),
                           .isEnabled = enabled,
                           .config = {{"autoPostEnabled", "true"}},
                           .sortOrder = sortOrder,
                           .createdAt = date(1'690'000'000'000)};
}

// Reduces a list to its identifiers, for checks of order alone.
std::vector<std::string> ids(const std::vector<ChannelInstance>& instances) {
    std::vector<std::string> result;
    for (const auto& each : instances)
        result.push_back(each.instanceID.rawValue);
    return result;
}

class ChannelInstancePersistenceTest : public testing::PersistenceTest {
protected:
    // Reads around the persistence under test and sorts by identifier, so the expected lists do
    // not depend on sort orders that a test may change.
    std::vector<ChannelInstance> stored() {
        auto all = database.fetchAll<ChannelInstance>();
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.instanceID < b.instanceID; });
        return all;
    }

    // The three records below carry sort orders 2, 0 and 1, so neither their insertion order nor
    // their alphabetical order matches the sorted answer of maloja, files, lastfm. Only maloja is
    // disabled.
    ChannelInstancePersistence instances = ChannelInstancePersistence::live(database.queue());
    ChannelInstance lastfm = instance("lastfm", ChannelType::lastfm, "Last.fm", 2);
    ChannelInstance maloja = instance("maloja", ChannelType::maloja, "Maloja", 0, false);
    ChannelInstance files = instance("files", ChannelType::files, "Local Files", 1);
};

// Both lists start empty rather than failing. After the inserts the disabled maloja, first by sort
// order, appears in the full list only, and an unknown identifier gives nullopt.
TEST_F(ChannelInstancePersistenceTest, FetchesListInSortOrderAndEnabledLeavesOutDisabled) {
    EXPECT_TRUE(instances.fetchAll().empty());
    EXPECT_TRUE(instances.fetchEnabled().empty());

    for (const auto& each : {lastfm, maloja, files})
        instances.insert(each);

    EXPECT_EQ(instances.fetchAll(), (std::vector{maloja, files, lastfm}));
    EXPECT_EQ(instances.fetchEnabled(), (std::vector{files, lastfm}));
    EXPECT_EQ(instances.fetch(lastfm.instanceID), lastfm);
    EXPECT_EQ(instances.fetch(ChannelInstanceID{"spotify"}), std::nullopt);
}

// One clash repeats the identifier under a new name, the other repeats the name under a new
// identifier, so each uniqueness rule is tried alone.
TEST_F(ChannelInstancePersistenceTest, InsertOfATakenIdentifierOrNameFailsAndWritesNothing) {
    instances.insert(lastfm);
    auto sameID = instance("lastfm", ChannelType::lastfm, "Other name", 5);
    auto sameName = instance("lbCompatible:0A7F", ChannelType::lbCompatible, "Last.fm", 5);

    for (const auto& clash : {sameID, sameName}) {
        // Caught by hand because the test needs the error itself: it must be a constraint
        // violation, not just some database error.
        try {
            instances.insert(clash);
            ADD_FAILURE() << clash.instanceID << " was inserted";
        } catch (const platform::DatabaseError& error) {
            EXPECT_TRUE(error.isConstraintViolation()) << error.what();
        }
    }
    // The stored record still has its first name and sort order 2, so neither attempt replaced it.
    EXPECT_EQ(stored(), std::vector{lastfm});
}

// Everything but the identifier and the type is changed, so a column left out of the update would
// show in the comparison.
TEST_F(ChannelInstancePersistenceTest, UpdateRewritesEveryColumnOfTheStoredInstance) {
    instances.insert(lastfm);
    auto changed = lastfm;
    changed.displayName = "My scrobbles";
    changed.isEnabled = false;
    changed.config = {{"scrobbleEnabled", "false"}};
    changed.sortOrder = 7;
    changed.createdAt = date(1'600'000'000'000);

    instances.update(changed);

    EXPECT_EQ(stored(), std::vector{changed});
}

// The instance is stored and removed first, as when another part of the application deletes it
// while an edit is open; the update must not bring it back.
TEST_F(ChannelInstancePersistenceTest, UpdateOfAnInstanceThatIsGoneFailsWithoutInserting) {
    instances.insert(lastfm);
    instances.remove(lastfm.instanceID);

    EXPECT_THROW(instances.update(lastfm), RecordNotFoundError);
    EXPECT_TRUE(stored().empty());
}

// The sort order changes along with the clashing name, so a partly applied update would show as a
// 9 in the stored files record.
TEST_F(ChannelInstancePersistenceTest, UpdateToAnotherInstancesNameFailsAndChangesNeither) {
    instances.insert(lastfm);
    instances.insert(files);
    auto clash = files;
    clash.displayName = lastfm.displayName;
    clash.sortOrder = 9;

    EXPECT_THROW(instances.update(clash), platform::DatabaseError);
    EXPECT_EQ(stored(), (std::vector{files, lastfm}));
}

// The outbox entry and the publication both name the instance as their channel, so they would be
// lost if the delete reached beyond its own table. The listen is added first, since both records
// refer to it.
TEST_F(ChannelInstancePersistenceTest, RemoveLeavesOutboxEntriesAndPublicationsOfTheInstance) {
    instances.insert(lastfm);
    const auto listen = addListenSecondsAgo(1, 10);
    const ChannelOutbox entry{.id = recordID(10), .listenID = listen.id, .channelID = lastfm.instanceID};
    const ChannelPublication publication{
        .id = recordID(11), .listenID = listen.id, .channelID = lastfm.instanceID, .publishedAt = now};
    database.insert(entry);
    database.insert(publication);

    instances.remove(lastfm.instanceID);
    // The second removal finds no row and must pass without an error.
    instances.remove(lastfm.instanceID);

    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(database.fetchAll<ChannelOutbox>(), std::vector{entry});
    EXPECT_EQ(database.fetchAll<ChannelPublication>(), std::vector{publication});
}

// Positions count every entry in the list, stored or not. Here files moves from 1 to 0, while the
// unknown spotify uses up position 1, so lastfm gets 2 and not 1.
TEST_F(ChannelInstancePersistenceTest, SortOrderIsThePositionInTheList) {
    for (const auto& each : {lastfm, maloja, files})
        instances.insert(each);

    instances.updateSortOrder({ChannelInstanceID{"files"}, ChannelInstanceID{"spotify"}, lastfm.instanceID});

    // spotify is not stored and changes nothing; maloja is not named and keeps its order.
    EXPECT_EQ(ids(instances.fetchAll()), (std::vector<std::string>{"maloja", "files", "lastfm"}));
    EXPECT_EQ(instances.fetch(files.instanceID)->sortOrder, 0);
    EXPECT_EQ(instances.fetch(lastfm.instanceID)->sortOrder, 2);
    EXPECT_EQ(instances.fetch(maloja.instanceID)->sortOrder, 0);

    // An empty list changes no sort order.
    instances.updateSortOrder({});
    EXPECT_EQ(instances.fetch(lastfm.instanceID)->sortOrder, 2);
}

// The order of the list matters: lastfm is updated to 0 first, then the trigger refuses files.
// Only a rollback of the whole transaction brings lastfm back to 2.
TEST_F(ChannelInstancePersistenceTest, SortOrderChangesAllOrNone) {
    for (const auto& each : {lastfm, files})
        instances.insert(each);
    // The trigger aborts any update of the files row, which makes the second statement fail while
    // the first succeeds.
    database.queue().write([](platform::Database& db) {
        db.execute("CREATE TRIGGER refuse_files BEFORE UPDATE ON channel_instances "
                   "WHEN NEW.instance_id = 'files' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });

    EXPECT_THROW(instances.updateSortOrder({lastfm.instanceID, files.instanceID}), platform::DatabaseError);
    EXPECT_EQ(instances.fetch(lastfm.instanceID)->sortOrder, 2);
}

// Raw SQL writes a channel type that the record type cannot hold. The fetch must then fail as a
// whole, not pass over the row and return a shorter list.
TEST_F(ChannelInstancePersistenceTest, ARowThatDoesNotDecodeFailsTheFetch) {
    instances.insert(lastfm);
    database.queue().write(
        [](platform::Database& db) { db.execute("UPDATE channel_instances SET channel_type = 'myspace'"); });

    EXPECT_THROW(instances.fetchAll(), platform::DatabaseError);
}

// Each check nests two expectations: the inner one wants the exception, the outer one exactly one
// reported failure containing the operation's name. An operation that reported but did not throw
// would add a second failure and so fail the test.
TEST(ChannelInstancePersistenceTestValue, EveryOperationReportsItselfThenThrows) {
    const auto instances = ChannelInstancePersistenceKey::testValue();
    const ChannelInstanceID id{"lastfm"};
    const ChannelInstance record{};
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.fetchAll(), platform::UnimplementedError),
                            "ChannelInstancePersistence.fetchAll");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.fetchEnabled(), platform::UnimplementedError),
                            "ChannelInstancePersistence.fetchEnabled");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.fetch(id), platform::UnimplementedError),
                            "ChannelInstancePersistence.fetch");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.insert(record), platform::UnimplementedError),
                            "ChannelInstancePersistence.insert");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.update(record), platform::UnimplementedError),
                            "ChannelInstancePersistence.update");
    // The member is called remove, but its report says delete.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.remove(id), platform::UnimplementedError),
                            "ChannelInstancePersistence.delete");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(instances.updateSortOrder({id}), platform::UnimplementedError),
                            "ChannelInstancePersistence.updateSortOrder");
}

} // namespace
} // namespace orvell
