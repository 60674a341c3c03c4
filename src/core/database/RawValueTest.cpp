/*
 * Pins the texts under which six enumerations are stored, in both directions. The first test turns
 * all cases of an enumeration into their texts through allCases and rawValue; the second turns
 * texts back with fromRawValue, using exact and near-miss spellings. The database layer binds and
 * decodes these same texts, so changing an expectation here also means that rows holding the old
 * text no longer decode.
 */
#include "core/database/RawValue.h"
#include "core/database/ChannelCapability.h"
#include "core/database/ChannelType.h"
#include "core/database/ListenSource.h"
#include "core/database/OutboxStatus.h"
#include "core/database/SentimentValue.h"
#include "core/database/ServiceEnrichmentStatus.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace orvell {
namespace {

// Keeps the order of the `cases` table, so one comparison checks both the order and the spelling.
template <typename Enum>
std::vector<std::string_view> rawValues() {
    std::vector<std::string_view> texts;
    for (const auto value : allCases<Enum>())
        texts.push_back(rawValue(value));
    return texts;
}

TEST(RawValueTest, EveryEnumerationListsItsCasesInOrderWithTheirRawValues) {
    using Texts = std::vector<std::string_view>;
    EXPECT_EQ(rawValues<ListenSource>(), (Texts{"localRecognition", "shazamLibraryImport"}));
    EXPECT_EQ(rawValues<OutboxStatus>(), (Texts{"pending", "inFlight", "completed", "failed"}));
    // The text need not match the C++ name: inProgress is stored as "in_progress", and the second
    // test checks that "inProgress" itself is refused.
    EXPECT_EQ(rawValues<ServiceEnrichmentStatus>(), (Texts{"pending", "in_progress", "completed", "failed"}));
    EXPECT_EQ(rawValues<SentimentValue>(), (Texts{"liked"}));
    EXPECT_EQ(rawValues<ChannelCapability>(), (Texts{"publishing", "enrichment", "nowPlaying"}));
    EXPECT_EQ(rawValues<ChannelType>(),
              (Texts{"lastfm", "listenbrainz", "lbCompatible", "appleMusic", "deezer", "files", "shortcuts",
                     "activitypub", "rocksky", "customRocksky", "bluesky", "maloja", "spotify"}));
}

TEST(RawValueTest, OnlyTheExactRawTextGivesACase) {
    EXPECT_EQ(fromRawValue<OutboxStatus>("inFlight"), OutboxStatus::inFlight);
    EXPECT_EQ(fromRawValue<ServiceEnrichmentStatus>("in_progress"), ServiceEnrichmentStatus::inProgress);
    EXPECT_EQ(fromRawValue<ChannelType>("lbCompatible"), ChannelType::lbCompatible);

    EXPECT_EQ(fromRawValue<OutboxStatus>("inflight"), std::nullopt);
    EXPECT_EQ(fromRawValue<OutboxStatus>("Pending"), std::nullopt);
    EXPECT_EQ(fromRawValue<ServiceEnrichmentStatus>("inProgress"), std::nullopt);
    // The trailing space counts, as nothing trims the text before it is compared.
    EXPECT_EQ(fromRawValue<ListenSource>("localRecognition "), std::nullopt);
    EXPECT_EQ(fromRawValue<SentimentValue>("disliked"), std::nullopt);
    EXPECT_EQ(fromRawValue<ChannelType>("LastFM"), std::nullopt);
    // A text that merely begins with a raw value does not match either.
    EXPECT_EQ(fromRawValue<ChannelType>("lbCompatible1"), std::nullopt);
    EXPECT_EQ(fromRawValue<ChannelType>(""), std::nullopt);
}

} // namespace
} // namespace orvell
