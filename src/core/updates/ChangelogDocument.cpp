#include "core/updates/ChangelogDocument.h"

#include "core/updates/HTMLComments.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/strings/UnicodeText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvell {

ChangelogDocument ChangelogDocument::load(const std::filesystem::path& file, const std::string& version,
                                          const std::string& title) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    if (!stream || !(bytes << stream.rdbuf()))
        throw ChangelogDocumentError(ChangelogDocumentError::Code::unreadable,
                                     "Cannot read " + file.string() + ": " + std::strerror(errno));
    const auto text = std::move(bytes).str();
    if (!plintha::isValidUTF8(text))
        throw ChangelogDocumentError(ChangelogDocumentError::Code::invalidUTF8,
                                     file.string() + " is not UTF-8.");
    auto markdown = stripHTMLComments(text);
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
    return false;
}

ChangelogEvaluation ChangelogPolicy::evaluate(const std::optional<ChangelogDocument>& document,
                                              const std::optional<std::string>& readChecksum,
                                              LaunchContext context, bool presentsOnRestoredLaunch) const {
    if (!document) return {ChangelogStatus::unavailable(), false};
    if (!readChecksum || *readChecksum == document->checksum) return {ChangelogStatus::current(), false};
    return {ChangelogStatus::unread(document->summary()),
            presentsByThemselves(context, presentsOnRestoredLaunch)};
}

} // namespace orvell
