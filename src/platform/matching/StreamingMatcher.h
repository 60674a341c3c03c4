#pragma once

#include "platform/matching/CatalogIndex.h"
#include "platform/matching/Fingerprinter.h"
#include "platform/matching/LandmarkFingerprinter.h"
#include "platform/matching/LookupSchedule.h"
#include "platform/matching/MatchEvidence.h"
#include "platform/matching/MatchedMediaItem.h"
#include "platform/matching/QueryConditioner.h"
#include "platform/matching/StreamUpsampler.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The outcome of one attempt: the matched item, or none when the audio matched nothing.
struct MatchVerdict {
    std::optional<MatchedMediaItem> mediaItem;
};

// Fingerprints streamed audio and makes its landmarks, and looks both up as they grow, until it can
// give its one verdict: a match as soon as the evidence of both kinds for one item at one offset
// clears the bar (see MatchEvidence), no match once `maximumAudioSeconds` of audio have matched
// nothing. Not thread-safe; MatchSession runs it on its
// own thread.
class StreamingMatcher {
public:
    struct Options {
        double maximumAudioSeconds = 12;
        // About 1.2 s of sub-fingerprints, which a 4-second excerpt yields; the acceptance bar is
        // high for so few, and falls as they grow.
        std::size_t minimumItems = 10;
        // Landmarks are looked up every `lookupPeriodSeconds` of audio from `firstLookupSeconds`
        // on, the fingerprint half a period after each (see LookupSchedule), and both once the
        // audio reaches its limit. At 1.5 s a session makes about 4,500 lookups an hour, within
        // the CPU budget.
        double firstLookupSeconds = 2;
        double lookupPeriodSeconds = 1.5;
    };

    explicit StreamingMatcher(std::shared_ptr<const CatalogIndex> catalog);
    StreamingMatcher(std::shared_ptr<const CatalogIndex> catalog, Options options);

    // Appends mono audio whose first sample lies at `sampleTime` (frames at `sampleRate`; none when
    // unknown, taken as continuing the audio before). A short gap is bridged with silence; a long
    // gap, an overlap or a new sample rate starts the fingerprint afresh, as aligned audio must be
    // contiguous. Returns the verdict once, at the call that reaches it; audio after it is ignored.
    std::optional<MatchVerdict> feed(std::span<const std::int16_t> samples, double sampleRate,
                                     std::optional<std::int64_t> sampleTime);

    bool hasVerdict() const { return hasVerdict_; }
    // Audio taken so far, bridged gaps included.
    double audioSeconds() const { return audioSeconds_; }

private:
    struct Segment {
        Segment(double rate, LookupSchedule lookups);

        double sampleRate;
        // 16-kHz capture is brought to 48 kHz, the rate the matcher's stages are measured at.
        std::optional<StreamUpsampler> upsampler;
        double analysisRate;
        LookupSchedule schedule;
        QueryConditioner conditioner;
        Fingerprinter fingerprinter;
        std::vector<std::uint32_t> query;
        LandmarkFingerprinter landmarkFingerprinter;
        std::vector<Landmark> landmarks;
        std::size_t searchedLandmarks = 0;
        double sumOfSquares = 0;
        std::size_t sampleCount = 0;
        std::size_t searchedItems = 0;
        // The latest lookup's best of each kind, weighed again with the other kind's evidence as it
        // grows.
        std::optional<LandmarkHit> landmarkHit;
        std::optional<CatalogHit> fingerprintHit;
        QueryVotes landmarkVotes;
        QueryVotes fingerprintVotes;
    };

    void startSegment(double sampleRate);
    void append(std::span<const std::int16_t> samples);
    void flush();
    double segmentSeconds() const;
    bool landmarkSearchDue(bool force) const;
    bool fingerprintSearchDue(bool force) const;
    std::optional<MatchVerdict> search(bool force);
    std::optional<MatchVerdict> searchLandmarks();
    std::optional<MatchVerdict> searchFingerprint();
    bool isSilent() const;
    // The evidence for the item and offset the latest hit of each kind names; none before its
    // first lookup.
    std::optional<MatchEvidence> evidenceAtLandmarkHit();
    std::optional<MatchEvidence> evidenceAtFingerprintHit();
    // The evidence of both kinds for the item at `offset` landmark frames, give or take `tolerance`,
    // where the fingerprint was compared as `compared`.
    MatchEvidence evidenceAt(std::size_t itemIndex, std::int64_t offset, std::int64_t tolerance,
                             std::optional<CatalogHit> compared);
    // Sets the evidence's anchors at the item and offset, which `votes` landmark votes found there.
    void countAnchors(MatchEvidence& evidence, std::size_t votes, std::size_t itemIndex, std::int64_t offset,
                      std::int64_t tolerance) const;
    // A match with the stronger of the two hits' evidence where it clears the bar.
    std::optional<MatchVerdict> concludeOnEvidence();
    std::optional<MatchVerdict> concludeWith(std::size_t itemIndex, double offsetSeconds, double score);
    std::optional<MatchVerdict> conclude(std::optional<MatchVerdict> verdict);

    std::shared_ptr<const CatalogIndex> catalog_;
    Options options_;
    double bar_;
    std::optional<Segment> segment_;
    std::optional<std::int64_t> expectedSampleTime_;
    double audioSeconds_ = 0;
    bool hasVerdict_ = false;
};

} // namespace platform
