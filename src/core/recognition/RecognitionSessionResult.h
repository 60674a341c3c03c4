#pragma once

#include "platform/matching/MatchedMediaItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvell {

// What the matcher found in one attempt.
struct RecognitionMatchResult {
    // A freshly generated identifier when the matcher gave none.
    std::string shazamID;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    // 0…1 as the matcher gave it; 0 without an item.
    float confidence = 0;
    // The item the values came from, for the steps that read more of it.
    std::optional<platform::MatchedMediaItem> mediaItem;

    friend bool operator==(const RecognitionMatchResult&, const RecognitionMatchResult&) = default;
};

// An error a session reports, kept as it came: the domain and code that the recognition service
// tells stalls and capture failures by, and the text it logs.
struct RecognitionSessionError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    // Why it failed, in words for the user, where the session knows; empty otherwise.
    std::string failureReason{};

    // The matcher's code for an attempt that failed inside the matcher rather than on the audio;
    // repeated, it means the matcher is stuck.
    static constexpr int matchAttemptFailedCode = 202;

    // No input device or no working capture stream could be had; `reason` says which.
    static RecognitionSessionError captureUnavailable(std::string reason = {});
    bool isCaptureUnavailable() const;
    bool isMatchAttemptFailed() const;

    friend bool operator==(const RecognitionSessionError&, const RecognitionSessionError&) = default;
};

// The attempt ended without a match: the audio matched nothing, or the attempt was cancelled.
struct RecognitionNoMatch {
    friend bool operator==(const RecognitionNoMatch&, const RecognitionNoMatch&) = default;
};

// The verdict of one recognition attempt.
using RecognitionSessionResult =
    std::variant<RecognitionMatchResult, RecognitionSessionError, RecognitionNoMatch>;

} // namespace orvell
