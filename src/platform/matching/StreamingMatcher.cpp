#include "platform/matching/StreamingMatcher.h"

#include "platform/matching/MatchingError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {

constexpr double longestBridgedGapSeconds = 1;
constexpr double upsampledRate = 16'000;
// Below this level (about -60 dBFS) the room is silent; silence fingerprints alike everywhere.
constexpr double silenceLevel = 32768.0 / 1000.0;
// Landmark votes count for a fingerprint alignment this near: the query's sub-fingerprints fall
// between the reference's by up to half an item (62 ms), and a vote counts its neighbours a frame
// either side.
constexpr double alignmentToleranceSeconds = 0.1;

} // namespace

StreamingMatcher::StreamingMatcher(std::shared_ptr<const CatalogIndex> catalog)
    : StreamingMatcher(std::move(catalog), Options{}) {}

StreamingMatcher::StreamingMatcher(std::shared_ptr<const CatalogIndex> catalog, Options options)
    : catalog_(std::move(catalog)), options_(options), bar_(MatchEvidence::bar(*catalog_)) {}

StreamingMatcher::Segment::Segment(double rate, LookupSchedule lookups)
    : sampleRate(rate),
      upsampler(rate == upsampledRate ? std::optional<StreamUpsampler>(std::in_place) : std::nullopt),
      analysisRate(upsampler ? rate * StreamUpsampler::factor : rate), schedule(lookups),
      conditioner(analysisRate), fingerprinter(static_cast<int>(analysisRate)),
      landmarkFingerprinter(static_cast<int>(analysisRate), LandmarkFingerprinter::Density::query) {}

void StreamingMatcher::startSegment(double sampleRate) {
    segment_.emplace(sampleRate, LookupSchedule(options_.firstLookupSeconds, options_.lookupPeriodSeconds));
}

std::optional<MatchVerdict> StreamingMatcher::feed(std::span<const std::int16_t> samples, double sampleRate,
                                                   std::optional<std::int64_t> sampleTime) {
    if (hasVerdict_) return std::nullopt;
    if (!(sampleRate > 0)) throw MatchingError(MatchingErrorCode::invalidAudioFormat);

    if (!segment_ || segment_->sampleRate != sampleRate) {
        startSegment(sampleRate);
    } else if (sampleTime && expectedSampleTime_) {
        const auto gap = *sampleTime - *expectedSampleTime_;
        if (gap < 0 || static_cast<double>(gap) > longestBridgedGapSeconds * sampleRate) {
            startSegment(sampleRate);
        } else if (gap > 0) {
            const std::vector<std::int16_t> silence(static_cast<std::size_t>(gap), 0);
            if (auto verdict = feed(silence, sampleRate, std::nullopt)) return verdict;
        }
    }
    if (sampleTime) expectedSampleTime_ = *sampleTime;

    const auto budget = static_cast<std::size_t>(
        std::max(0.0, std::round((options_.maximumAudioSeconds - audioSeconds_) * sampleRate)));
    const auto taken = samples.first(std::min(samples.size(), budget));
    append(taken);
    if (expectedSampleTime_) *expectedSampleTime_ += static_cast<std::int64_t>(samples.size());
    audioSeconds_ += static_cast<double>(taken.size()) / sampleRate;

    const bool exhausted = taken.size() == budget;
    if (exhausted) flush();
    if (auto verdict = search(exhausted)) return verdict;
    if (exhausted) return conclude(MatchVerdict{});
    return std::nullopt;
}

void StreamingMatcher::append(std::span<const std::int16_t> captured) {
    auto& segment = *segment_;
    std::vector<std::int16_t> upsampled;
    if (segment.upsampler) upsampled = segment.upsampler->process(captured);
    const auto samples = segment.upsampler ? std::span<const std::int16_t>(upsampled) : captured;
    for (const auto sample : samples)
        segment.sumOfSquares += static_cast<double>(sample) * sample;
    segment.sampleCount += samples.size();
    // Both kinds hear the audio with its steady noise lowered: where noise is as loud as the music,
    // its peaks would take the place of the music's and its bands flatten the fingerprint's.
    const auto conditioned = segment.conditioner.process(samples);
    segment.fingerprinter.feed(conditioned);
    const auto items = segment.fingerprinter.takeItems();
    segment.query.insert(segment.query.end(), items.begin(), items.end());
    segment.landmarkFingerprinter.feed(conditioned);
    const auto landmarks = segment.landmarkFingerprinter.takeLandmarks();
    segment.landmarks.insert(segment.landmarks.end(), landmarks.begin(), landmarks.end());
}

void StreamingMatcher::flush() {
    auto& segment = *segment_;
    // No audio follows, so the last audio still held in Chromaprint's filters counts too: at 8 s
    // that is about 5 of 43 sub-fingerprints.
    const auto held = segment.conditioner.finish();
    segment.fingerprinter.feed(held);
    segment.fingerprinter.finish();
    const auto items = segment.fingerprinter.takeItems();
    segment.query.insert(segment.query.end(), items.begin(), items.end());
    segment.landmarkFingerprinter.feed(held);
    segment.landmarkFingerprinter.finish();
    const auto landmarks = segment.landmarkFingerprinter.takeLandmarks();
    segment.landmarks.insert(segment.landmarks.end(), landmarks.begin(), landmarks.end());
}

bool StreamingMatcher::isSilent() const {
    const auto& segment = *segment_;
    return segment.sampleCount == 0 ||
           std::sqrt(segment.sumOfSquares / static_cast<double>(segment.sampleCount)) < silenceLevel;
}

double StreamingMatcher::segmentSeconds() const {
    return static_cast<double>(segment_->sampleCount) / segment_->analysisRate;
}

bool StreamingMatcher::landmarkSearchDue(bool force) const {
    const auto& segment = *segment_;
    if (catalog_->landmarks().empty() || segment.landmarks.size() == segment.searchedLandmarks) return false;
    return force || segment.schedule.isDue(LookupSchedule::Kind::landmarks, segmentSeconds());
}

bool StreamingMatcher::fingerprintSearchDue(bool force) const {
    const auto& segment = *segment_;
    const auto items = segment.query.size();
    if (items < options_.minimumItems || items == segment.searchedItems) return false;
    return force || segment.schedule.isDue(LookupSchedule::Kind::fingerprint, segmentSeconds());
}

// The landmarks answer from less audio than the fingerprint; after a lookup of either kind, the
// best hit of each is weighed with all the evidence of both kinds at its item and offset. A piece of audio
// leads to one lookup at most, so that no step of the session takes two lookups' time: a fingerprint lookup
// due with a landmark lookup waits for the next piece, unless no audio follows.
std::optional<MatchVerdict> StreamingMatcher::search(bool force) {
    if (landmarkSearchDue(force)) {
        if (auto verdict = searchLandmarks()) return verdict;
        if (!force) return std::nullopt;
    }
    if (fingerprintSearchDue(force)) return searchFingerprint();
    return std::nullopt;
}

std::optional<MatchVerdict> StreamingMatcher::searchLandmarks() {
    auto& segment = *segment_;
    segment.schedule.take(LookupSchedule::Kind::landmarks, segmentSeconds());
    segment.searchedLandmarks = segment.landmarks.size();
    if (isSilent()) return std::nullopt;

    segment.landmarkHit = catalog_->landmarks().search(segment.landmarks, segment.landmarkVotes);
    return concludeOnEvidence();
}

std::optional<MatchVerdict> StreamingMatcher::searchFingerprint() {
    auto& segment = *segment_;
    segment.schedule.take(LookupSchedule::Kind::fingerprint, segmentSeconds());
    segment.searchedItems = segment.query.size();
    if (isSilent()) return std::nullopt;

    segment.fingerprintHit = catalog_->search(segment.query, segment.fingerprintVotes);
    return concludeOnEvidence();
}

// The fingerprint so far compared at the one alignment the landmark hit names; the fingerprint grows
// between landmark lookups, and a longer comparison tells more.
std::optional<MatchEvidence> StreamingMatcher::evidenceAtLandmarkHit() {
    const auto& segment = *segment_;
    if (!segment.landmarkHit) return std::nullopt;
    const auto& hit = *segment.landmarkHit;
    const auto where = static_cast<double>(hit.offset) * LandmarkFingerprinter::frameSeconds();
    return evidenceAt(hit.itemIndex, hit.offset, 0, catalog_->compareAt(segment.query, hit.itemIndex, where));
}

// The fingerprint hit's own comparison, or one made there again where the query has grown since its
// lookup, as a longer comparison tells more.
std::optional<MatchEvidence> StreamingMatcher::evidenceAtFingerprintHit() {
    const auto& segment = *segment_;
    if (!segment.fingerprintHit) return std::nullopt;
    const auto& hit = *segment.fingerprintHit;
    std::optional<CatalogHit> compared;
    if (segment.query.size() > segment.searchedItems)
        compared = catalog_->compareAt(segment.query, hit.itemIndex,
                                       static_cast<double>(hit.offset) * Fingerprinter::itemSeconds());
    const auto frameSeconds = LandmarkFingerprinter::frameSeconds();
    const auto offset =
        std::lround(static_cast<double>(hit.offset) * Fingerprinter::itemSeconds() / frameSeconds);
    return evidenceAt(hit.itemIndex, offset, std::lround(alignmentToleranceSeconds / frameSeconds),
                      compared ? compared : hit);
}

// The landmarks are counted at the alignment only, which takes far less than a landmark lookup.
MatchEvidence StreamingMatcher::evidenceAt(std::size_t itemIndex, std::int64_t offset, std::int64_t tolerance,
                                           std::optional<CatalogHit> compared) {
    auto& segment = *segment_;
    auto evidence = MatchEvidence::ofFingerprint(*catalog_, segment.query, std::move(compared));
    const auto& landmarks = catalog_->landmarks();
    if (landmarks.empty()) return evidence;
    // The landmarks made since the latest lookup count there too.
    landmarks.count(segment.landmarks, segment.landmarkVotes);
    evidence.expectedLandmarkAnchors =
        MatchEvidence::expectedAnchors(segment.landmarkVotes.sorted().size(), *catalog_);
    countAnchors(evidence, landmarks.votesNear(segment.landmarkVotes, itemIndex, offset, tolerance),
                 itemIndex, offset, tolerance);
    return evidence;
}

// Counting the anchors reads the index again for every landmark of the query; the votes, which the
// lookup has counted already, bound them, as each anchor brings a vote at least. Where even that many
// anchors leave the candidate under the bar, as for nearly every lookup of unrelated audio, the index
// is not read again.
void StreamingMatcher::countAnchors(MatchEvidence& evidence, std::size_t votes, std::size_t itemIndex,
                                    std::int64_t offset, std::int64_t tolerance) const {
    evidence.landmarkAnchors = votes;
    if (votes == 0 || evidence.score() < bar_) return;
    evidence.landmarkAnchors =
        catalog_->landmarks().anchorsNear(segment_->landmarks, itemIndex, offset, tolerance);
}

std::optional<MatchVerdict> StreamingMatcher::concludeOnEvidence() {
    const auto& segment = *segment_;
    // Where a hit places the query in an item, and the evidence there.
    struct Candidate {
        std::size_t itemIndex;
        double offsetSeconds;
        double score;
    };
    std::optional<Candidate> best;
    if (const auto evidence = evidenceAtLandmarkHit()) {
        const auto& hit = *segment.landmarkHit;
        best =
            Candidate{hit.itemIndex, static_cast<double>(hit.offset) * LandmarkFingerprinter::frameSeconds(),
                      evidence->score()};
    }
    if (const auto evidence = evidenceAtFingerprintHit()) {
        const auto& hit = *segment.fingerprintHit;
        const auto score = evidence->score();
        if (!best || score > best->score)
            best = Candidate{hit.itemIndex, static_cast<double>(hit.offset) * Fingerprinter::itemSeconds(),
                             score};
    }
    if (!best || best->score < bar_) return std::nullopt;
    return concludeWith(best->itemIndex, best->offsetSeconds, best->score);
}

std::optional<MatchVerdict> StreamingMatcher::concludeWith(std::size_t itemIndex, double offsetSeconds,
                                                           double score) {
    const auto confidence = MatchEvidence::confidence(score, bar_);
    return conclude(MatchVerdict{MatchedMediaItem::from(
        catalog_->item(itemIndex), static_cast<float>(confidence), std::max(0.0, offsetSeconds))});
}

std::optional<MatchVerdict> StreamingMatcher::conclude(std::optional<MatchVerdict> verdict) {
    hasVerdict_ = true;
    segment_.reset();
    return verdict;
}

} // namespace platform
