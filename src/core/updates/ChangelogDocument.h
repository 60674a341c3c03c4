#pragma once

#include "core/updates/TollvaneConfiguration.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace orvell {

// The identity of one version's release notes.
struct ChangelogSummary {
    std::string version{};
    std::string title{};
    // SHA-256 of the notes without their HTML comments, 64 lower-case hexadecimal digits.
    std::string checksum{};
    const std::string& id() const { return checksum; }
    friend bool operator==(const ChangelogSummary&, const ChangelogSummary&) = default;
};

// Loading release notes failed: the file could not be read, or it is not UTF-8.
class ChangelogDocumentError : public std::runtime_error {
public:
    enum class Code { unreadable, invalidUTF8 };
    ChangelogDocumentError(Code code, const std::string& message) : std::runtime_error(message), code(code) {}
    Code code;
};

struct ChangelogDocument {
    std::string version{};
    std::string title{};
    // The Markdown without its HTML comments; what views render.
    std::string markdown{};
    std::string checksum{};

    ChangelogSummary summary() const { return {version, title, checksum}; }

    // Throws ChangelogDocumentError.
    static ChangelogDocument load(const std::filesystem::path& file, const std::string& version,
                                  const std::string& title);

    friend bool operator==(const ChangelogDocument&, const ChangelogDocument&) = default;
};

// The release-notes status of the running version.
struct ChangelogStatus {
    // Differ from the acknowledged notes; not shown during this run.
    struct Unread {
        ChangelogSummary summary{};
        friend bool operator==(const Unread&, const Unread&) = default;
    };
    // Unread notes the controller has shown during this run.
    struct Presented {
        ChangelogSummary summary{};
        friend bool operator==(const Presented&, const Presented&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // Acknowledged, or recorded as the starting point on the first run.
    struct Current {
        friend bool operator==(const Current&, const Current&) = default;
    };

    std::variant<Unread, Presented, Unavailable, Current> value{Unavailable{}};

    static ChangelogStatus unread(ChangelogSummary summary) { return {Unread{std::move(summary)}}; }
    static ChangelogStatus presented(ChangelogSummary summary) { return {Presented{std::move(summary)}}; }
    static ChangelogStatus unavailable() { return {Unavailable{}}; }
    static ChangelogStatus current() { return {Current{}}; }

    friend bool operator==(const ChangelogStatus&, const ChangelogStatus&) = default;
};

struct ChangelogEvaluation {
    ChangelogStatus status{};
    bool shouldPresent = false;
    friend bool operator==(const ChangelogEvaluation&, const ChangelogEvaluation&) = default;
};

// Whether notes open by themselves after a launch of this kind.
bool presentsByThemselves(LaunchContext context, bool presentsOnRestoredLaunch);

// The status rule: no document is unavailable; no stored checksum or an equal one is current;
// a different one is unread, opening by itself as the launch context says.
class ChangelogPolicy {
public:
    ChangelogEvaluation evaluate(const std::optional<ChangelogDocument>& document,
                                 const std::optional<std::string>& readChecksum, LaunchContext context,
                                 bool presentsOnRestoredLaunch) const;
};

} // namespace orvell
