/*
 * Checks loading against real files in a temporary directory, and the status rule against
 * documents built by hand. The loading tests write exact bytes, load them and compare text,
 * checksum or error code. The policy test needs no files, since evaluate works on values alone.
 */
#include "core/updates/ChangelogDocument.h"

#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvell {
namespace {

class ChangelogDocumentTest : public testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = directory.path() / name;
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the path is returned and loaded. Binary mode keeps line breaks as given, which
        // the checksum comparisons depend on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    platform::TemporaryDirectory directory{"changelog"};
};

TEST_F(ChangelogDocumentTest, ChecksumIsTheSHA256OfTheTextWithoutComments) {
    const auto plain = ChangelogDocument::load(write("a.md", "# New\n- fixes\n"), "v1", "What's New");
    EXPECT_EQ(plain.markdown, "# New\n- fixes\n");
    // sha256sum of the file's bytes.
    EXPECT_EQ(plain.checksum, "465fbb6ec788c5f7b1aad3fb1044863d63b7335d3b0bd84a4ed439b2104ed350");
    EXPECT_EQ(plain.summary(), (ChangelogSummary{"v1", "What's New", plain.checksum}));

    // The comment stands alone on its line, so its line break has to go with it. A leftover empty
    // line would change both the Markdown and the checksum.
    const auto commented =
        ChangelogDocument::load(write("b.md", "# New\n<!-- draft -->\n- fixes\n"), "v1", "What's New");
    EXPECT_EQ(commented.markdown, plain.markdown);
    EXPECT_EQ(commented.checksum, plain.checksum);
}

TEST_F(ChangelogDocumentTest, AnEmptyFileIsAnEmptyDocument) {
    // The first read extracts nothing and sets the end and fail bits but not the bad bit, so load
    // goes on to hash an empty string.
    const auto empty = ChangelogDocument::load(write("empty.md", ""), "v1", "What's New");
    EXPECT_EQ(empty.markdown, "");
    // sha256sum of no bytes.
    EXPECT_EQ(empty.checksum, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(ChangelogDocumentTest, LoadingFailsForMissingFilesAndBytesThatAreNotUTF8) {
    try {
        ChangelogDocument::load(directory.path() / "missing.md", "v", "t");
        // Without this, a load that returns normally would let the test pass.
        FAIL();
    } catch (const ChangelogDocumentError& error) {
        EXPECT_EQ(error.code, ChangelogDocumentError::Code::unreadable);
    }
    try {
        // A folder may fail on opening or on the first read, depending on the platform; load
        // reports the same code for both.
        ChangelogDocument::load(directory.path(), "v", "t");
        FAIL() << "a folder is no document";
    } catch (const ChangelogDocumentError& error) {
        EXPECT_EQ(error.code, ChangelogDocumentError::Code::unreadable);
    }
    try {
        // E9 starts a three-byte sequence in UTF-8, and here the text ends right after it.
        ChangelogDocument::load(write("bad.md", "caf\xE9"), "v", "t");
        FAIL();
    } catch (const ChangelogDocumentError& error) {
        EXPECT_EQ(error.code, ChangelogDocumentError::Code::invalidUTF8);
    }
}

TEST(ChangelogPolicyTest, DecidesTheStatusAndWhetherTheNotesOpen) {
    // The checksum is not the hash of the text: the policy compares the strings it is given and
    // never recomputes them.
    const ChangelogDocument document{"v", "t", "text", "new"};
    const auto unread = ChangelogStatus::unread(document.summary());
    struct Case {
        std::optional<ChangelogDocument> document;
        std::optional<std::string> read;
        LaunchContext context;
        bool onRestored;
        ChangelogEvaluation expected;
    };
    // The first three rows would open the notes if the launch alone decided, so they show that the
    // status comes first. The last four share one unread status and vary the launch; the restored
    // pair differs only in the flag.
    const Case cases[] = {
        {std::nullopt, "old", LaunchContext::userInitiated, true, {ChangelogStatus::unavailable(), false}},
        {document, std::nullopt, LaunchContext::userInitiated, true, {ChangelogStatus::current(), false}},
        {document, "new", LaunchContext::userInitiated, true, {ChangelogStatus::current(), false}},
        {document, "old", LaunchContext::userInitiated, false, {unread, true}},
        {document, "old", LaunchContext::backgroundAutomation, true, {unread, false}},
        {document, "old", LaunchContext::restored, false, {unread, false}},
        {document, "old", LaunchContext::restored, true, {unread, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangelogPolicy().evaluate(c.document, c.read, c.context, c.onRestored), c.expected);
}

} // namespace
} // namespace orvell
