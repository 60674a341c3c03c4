/*
 * Exercises link opening with a recorder in place of the desktop. The fixture's dependency scope
 * installs an opener that appends each URL to `opened`, together with example store and mail
 * addresses, and the tests compare what was collected. Tests that need other addresses nest a
 * further scope, which overrides the addresses while the fixture's recorder stays in force.
 */
#include "plintha/desktop/Opening.h"

#include "platform/dependencies/DependencyValues.h"
#include "platform/log/CapturingSystemLog.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/UrlOpener.h"
#include "plintha/diagnosing/SystemDetails.h"
#include "plintha/urls/URLExtensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plintha {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class OpeningTest : public testing::Test {
protected:
    // Both value() and at() throw when there is nothing to return, so a URL without a body fails
    // the test instead of comparing as empty text.
    std::string body(const std::string& url) const { return queryParameters(url).value().at("body"); }

    std::vector<std::string> opened;
    Opening::Addresses addresses{"https://store.example.org/orvell", "feedback@example.org"};
    // Declared after `opened` and `addresses` because its initializer reads the addresses at once
    // and its opener writes to `opened`. Members are destroyed in reverse order, so the scope also
    // ends before the two.
    platform::DependencyScope scope{[this](platform::DependencyValues& values) {
        values.set<UrlOpenerKey>([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        values.set<OpeningAddressesKey>(addresses);
    }};
    const std::string ref = "ref=" + AppDetails::idString();
};

TEST_F(OpeningTest, OpensWithRefAfterTheExistingQuery) {
    Opening::openURL("https://example.org/page?ref=old&x=1");
    Opening::openURL("https://example.org/about", "menu");
    // The old ref stays and the new one follows after "&"; an address without a query starts one
    // with "?".
    EXPECT_THAT(opened, ElementsAre("https://example.org/page?ref=old&x=1&" + ref,
                                    "https://example.org/about?ref=menu"));
}

TEST_F(OpeningTest, AnAddressThatDoesNotParseIsLoggedAndNotOpened) {
    // Has to be in place before the call, since it captures only what is logged during its
    // lifetime.
    platform::ScopedCapturingSystemLog systemLog;
    Opening::openURL("not a url");
    EXPECT_THAT(opened, IsEmpty());
    // The message quotes the address as it was passed in, without ref, because the check comes
    // before the item is added.
    EXPECT_THAT(systemLog.entries(),
                ElementsAre(platform::SystemLogEntry{platform::SystemLogLevel::error, AppDetails::idString(),
                                                     "Opening", "Unable to open URL not a url"}));
}

TEST_F(OpeningTest, OpensTheStorePage) {
    Opening::openStore();
    EXPECT_THAT(opened, ElementsAre("https://store.example.org/orvell?" + ref));
}

TEST_F(OpeningTest, FeedbackMailCarriesSubjectInformationAndRef) {
    Opening::openMail("Opted to not save diagnostic report");

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_THAT(opened[0], testing::StartsWith("mailto:feedback@example.org?"));
    // The ref comes last because the finished mailto URL goes through openURL like any other
    // address.
    EXPECT_THAT(opened[0], testing::EndsWith("&" + ref));
    // The parameters come back decoded, so line breaks and arrows can be compared as plain text.
    const auto parameters = queryParameters(opened[0]).value();
    EXPECT_EQ(parameters.at("subject"), "Orvell feedback");
    EXPECT_EQ(parameters.at("body"),
              "\n\n\n------\nOrvell " + AppDetails::versionWithBuild() + "\n" +
                  SystemDetails::current().summary() +
                  "\nOpted to not save diagnostic report\n\n↑↑↑ Please leave this part in, "
                  "thanks!\n------");
}

TEST_F(OpeningTest, EmptyMetadataEndsTheInformationWithTheSystemLine) {
    Opening::openMail("");
    ASSERT_EQ(opened.size(), 1u);
    // Exactly two line breaks follow the summary. Without the trimming in feedbackMailUrl the
    // empty metadata would leave a third.
    EXPECT_THAT(body(opened[0]), testing::EndsWith(SystemDetails::current().summary() +
                                                   "\n\n↑↑↑ Please leave this part in, thanks!\n------"));
}

TEST_F(OpeningTest, WithoutConfiguredAddressesNothingOpens) {
    // The inner scope replaces only the addresses, so anything opened by mistake would still show
    // up in `opened`.
    platform::DependencyScope none(
        [](platform::DependencyValues& values) { values.set<OpeningAddressesKey>(Opening::Addresses{}); });
    Opening::openStore();
    Opening::openMail("anything");
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_FALSE(Opening::hasStorePage());
    EXPECT_FALSE(Opening::hasFeedbackEmail());
    EXPECT_EQ(Opening::address(&Opening::Addresses::website, "/privacy"), "");
}

TEST_F(OpeningTest, WithoutADocumentationHostTheLocalDocumentationStandsInAndOpensAsItIs) {
    platform::DependencyScope local([](platform::DependencyValues& values) {
        values.set<OpeningAddressesKey>(
            Opening::Addresses{.storePage = "",
                               .feedbackEmail = "",
                               .localDocumentation = "file:///usr/share/orvell/README.md"});
    });
    EXPECT_EQ(Opening::documentationAddress("/orvell"), "file:///usr/share/orvell/README.md");
    Opening::openURL(Opening::documentationAddress("/orvell"));
    // A file URL gets no ref, so it arrives unchanged.
    EXPECT_THAT(opened, ElementsAre("file:///usr/share/orvell/README.md"));

    // Opened while `local` is still alive; the innermost scope decides.
    platform::DependencyScope hosted([](platform::DependencyValues& values) {
        values.set<OpeningAddressesKey>(Opening::Addresses{.storePage = "",
                                                           .feedbackEmail = "",
                                                           .documentation = "https://docs.example.org",
                                                           .localDocumentation = "file:///README.md"});
    });
    // Both a host and a local page are set here, and the host wins.
    EXPECT_EQ(Opening::documentationAddress("/orvell"), "https://docs.example.org/orvell");
}

TEST_F(OpeningTest, AddressJoinsTheHostAndThePath) {
    platform::DependencyScope hosts([](platform::DependencyValues& values) {
        values.set<OpeningAddressesKey>(
            Opening::Addresses{.storePage = "", .feedbackEmail = "", .forum = "https://forum.example.org"});
    });
    // The two parts are joined as they are, so the path brings the slash and the host must not end
    // in one.
    EXPECT_EQ(Opening::address(&Opening::Addresses::forum, "/c/orvell/13"),
              "https://forum.example.org/c/orvell/13");
    // Only the forum is set in this scope, so asking for another host gives an empty text, not the
    // path alone.
    EXPECT_EQ(Opening::address(&Opening::Addresses::documentation, "/orvell"), "");
}

} // namespace
} // namespace plintha
