/*
 * Turns a release-notes file into a document and decides what a launch does with it. load reads
 * the raw bytes, checks them, strips the HTML comments and hashes what is left; evaluate then
 * compares that hash with the acknowledged one. Nothing here stores a checksum, so evaluating the
 * same input twice gives the same answer.
 */
#include "core/updates/ChangelogDocument.h"

#include "core/updates/HTMLComments.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/strings/UnicodeText.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace orvell {

ChangelogDocument ChangelogDocument::load(const std::filesystem::path& file, const std::string& version,
                                          const std::string& title) {
    const auto unreadable = [&] {
        return ChangelogDocumentError(ChangelogDocumentError::Code::unreadable,
                                      "Cannot read " + file.string() + ": " + std::strerror(errno));
    };
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw unreadable();
    // Read to the end without the stream's "nothing extracted" failure: an empty file is an
    // empty document.
    std::string text;
    std::array<char, 8192> buffer{};
    // A short last read fails, yet gcount() still counts its bytes. A file of 10000 bytes gives
    // 8192, then 1808 from a failed read, then 0, which ends the loop.
    while (stream.read(buffer.data(), buffer.size()) || stream.gcount() > 0)
        text.append(buffer.data(), static_cast<std::size_t>(stream.gcount()));
    if (stream.bad()) throw unreadable();
    // Checked before stripping, so bad bytes inside a comment fail too.
    if (!plintha::isValidUTF8(text))
        throw ChangelogDocumentError(ChangelogDocumentError::Code::invalidUTF8,
                                     file.string() + " is not UTF-8.");
    auto markdown = stripHTMLComments(text);
    // Hashing the stripped text keeps acknowledged notes acknowledged when just the wording inside
    // a comment changes.
    auto checksum = plintha::sha256(markdown);
    return {version, title, std::move(markdown), std::move(checksum)};
}

bool presentsByThemselves(LaunchContext context, bool presentsOnRestoredLaunch) {
    switch (context) {
    case LaunchContext::userInitiated:
        return true;
    case LaunchContext::backgroundAutomation:
        return false;
    case LaunchContext::restored:
        return presentsOnRestoredLaunch;
    }
    // Reached only by a value outside the enumerators; such a launch opens nothing.
    return false;
}

ChangelogEvaluation ChangelogPolicy::evaluate(const std::optional<ChangelogDocument>& document,
                                              const std::optional<std::string>& readChecksum,
                                              LaunchContext context, bool presentsOnRestoredLaunch) const {
    if (!document) return {ChangelogStatus::unavailable(), false};
    // Plain inequality makes notes unread; versions are not compared, so going back to older notes
    // with another checksum counts too.
    if (!readChecksum || *readChecksum == document->checksum) return {ChangelogStatus::current(), false};
    return {ChangelogStatus::unread(document->summary()),
            presentsByThemselves(context, presentsOnRestoredLaunch)};
}

} // namespace orvell
