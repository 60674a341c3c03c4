/*
 * Tests the auto-post settings, the text made from a template and the recording of a sent post.
 * The persistence client is a test value whose store function a test replaces, so no database is
 * needed.
 */
#include "core/channels/posting/AutomaticPost.h"

#include "core/channels/posting/TemplateEditor.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "platform/log/CapturingSystemLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orvell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(AutomaticPostTest, IsOnOnlyForExactlyTrue) {
    EXPECT_TRUE(isAutoPostEnabled({{"autoPostEnabled", "true"}}));
    // The comparison is case-sensitive and knows no synonyms. The value is streamed into the
    // failure message to show which round of the loop failed.
    for (const auto* value : {"True", "TRUE", "yes", "1", ""})
        EXPECT_FALSE(isAutoPostEnabled({{"autoPostEnabled", value}})) << value;
    EXPECT_FALSE(isAutoPostEnabled({}));
}

TEST(AutomaticPostTest, AnInstanceWithoutTemplatePostsTheDefaultOne) {
    EXPECT_EQ(automaticPostTemplate({}), defaultPostTemplate);
    // A stored empty template is a value, not a missing one, so the default does not step in.
    EXPECT_EQ(automaticPostTemplate({{"autoTemplate", ""}}), "");
    EXPECT_EQ(automaticPostTemplate({{"autoTemplate", "{{title}}"}}), "{{title}}");
}

TEST(AutomaticPostTest, RendersOnlyWhenEveryTokenHasData) {
    const auto post = postText("{{title}} by {{artist}}", sampleListen());
    EXPECT_EQ(post.text, "Teardrop by Massive Attack");
    EXPECT_THAT(post.unresolvedPlaceholderIDs, IsEmpty());

    // The sample listen has no Apple Music link, which the default template asks for. Title and
    // artist do have data, yet no partial text may come back.
    const auto missing = postText(defaultPostTemplate, sampleListen());
    EXPECT_EQ(missing.text, "");
    EXPECT_THAT(missing.unresolvedPlaceholderIDs, ElementsAre("appleMusicURL"));

    // The sample listen has neither a Deezer link nor an album. A token used twice is listed
    // twice, so the joined list has three entries.
    const auto repeated = postText("{{deezerURL}}{{album}}{{deezerURL}}", sampleListen());
    EXPECT_EQ(repeated.unresolvedList(), "deezerURL, album, deezerURL");
}

TEST(AutomaticPostTest, RecordsThePublicationOfAPost) {
    // Stays empty unless store is called, so the last check also proves that the call took place.
    std::optional<std::string> storedExternalID;
    auto persistence = ChannelPublicationPersistenceKey::testValue();
    persistence.store = [&](const platform::UUID& listenID, const ChannelInstanceID&,
                            const std::optional<std::string>& externalID, const std::optional<std::string>&) {
        EXPECT_EQ(listenID, sampleListen().listen.id);
        storedExternalID = externalID;
    };

    recordPostedPublication(persistence, sampleListen(), ChannelInstanceID{"activitypub:0A7F"},
                            "https://social.example/@me/1", "ActivityPubChannel");

    EXPECT_EQ(storedExternalID, "https://social.example/@me/1");
}

// The post is out: a failed write must not make the outbox send it again.
TEST(AutomaticPostTest, AStorageFailureAfterThePostIsAWarningNotAnError) {
    // Must exist before the call below, so that the warning lands in it.
    platform::ScopedCapturingSystemLog systemLog;
    auto persistence = ChannelPublicationPersistenceKey::testValue();
    // Stands for a database that fails after the post is already on the server.
    persistence.store = [](const platform::UUID&, const ChannelInstanceID&, const std::optional<std::string>&,
                           const std::optional<std::string>&) { throw std::runtime_error("disk I/O error"); };

    EXPECT_NO_THROW(recordPostedPublication(persistence, sampleListen(),
                                            ChannelInstanceID{"activitypub:0A7F"},
                                            "https://social.example/@me/1", "ActivityPubChannel"));

    // ASSERT ends the test here on a wrong count, before entries()[0] could be read from an empty
    // list.
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].category, "ActivityPubChannel");
    EXPECT_THAT(
        systemLog.entries()[0].message,
        HasSubstr(sampleListenPrefix() + "Posted, but the publication could not be stored: disk I/O error"));
}

} // namespace
} // namespace orvell
