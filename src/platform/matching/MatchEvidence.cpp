#include "platform/matching/MatchEvidence.h"

#include "platform/matching/LandmarkFingerprinter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Landmark votes come in clumps: a query pairs each anchor peak with twelve targets and a reference
// with three, so a peak that the room leaves in place brings up to three votes together (1.8 a peak
// at the right offset in clean audio, 1.25 in noise). The anchors the votes come from are counted
// instead, each once and no more than three in one band (see LandmarkIndex::anchorsNear). Unrelated
// audio finds an anchor at an offset when one of its landmarks' postings falls there by chance, at a
// mean of the postings touched over the offsets they spread across; but music of one kind shares
// chords and rhythms, so the anchors unrelated music has at its best offset still come in groups, and
// the count is scored as a Poisson tail in groups of `anchorGroup` anchors. Measured on the
// benchmark's uncatalogued sessions at 48 kHz (40,696 landmark lookups of unrelated music, every
// lookup traced), against the share of lookups the Poisson law in groups claims over the offsets a
// lookup searches, the claimed share meets the measured one at a landmark score of 11: counting every
// anchor, in groups of 3.1 (0.086 % of lookups reach 11 in groups of 3, 0.056 % claimed); counting a
// repeated hash once, in groups of 3.0, as the clumps share a band rather than a hash; counting three
// anchors of a band at most, in groups of 2.6 (0.059 % reach 11, 0.050 % claimed; 0.20 % reach 10,
// 0.56 % claimed); two at most, in groups of 2.45, which costs more of the right recording's anchors
// than it brings. Taken set by set at 11, groups of 2.6 hold for the pieces left out of the checking
// soundtracks (0.042 % against 0.049 %) and for the soundtrack never catalogued (0.014 %), and not for
// those left out of the tuning soundtrack (0.18 %). Above that, a few pieces of one soundtrack come
// closer than chance allows (0.015 % reach 12, 0.005 % claimed), which the fingerprint answers.
constexpr double anchorGroup = 2.6;
// An anchor is found at an offset with the offsets a frame either side (see
// LandmarkIndex::anchorsNear).
constexpr double framesPerOffset = 3;
// Reference landmarks per frame of catalogued audio: 15 peaks a second paired with 3 targets each,
// fewer in quiet passages: 0.962 over the 67 recordings of the benchmark's catalogue (three soundtracks).
constexpr double landmarksPerFrame = 0.96;
// Most songs last three to five minutes.
constexpr double typicalItemSeconds = 240;

// How far a comparison's rate strays from the rate unrelated audio reaches there. Its spread times
// the square root of the items compared grows with them towards that of a long comparison, as
// long * items / (items + half): the unrelated rate is taken from the compared items' own bits, and
// over fewer items than Chromaprint's features smooth over (about a second) that leaves the rate
// little room to stray. Measured, not fitted to recall, on 593,692 comparisons at random alignments
// of the benchmark's uncatalogued music (one piece in five of every soundtrack, and a soundtrack never
// catalogued) with the catalogue's recordings, in all five of its conditions at 48 kHz: from 0.053 at
// 6 items to 0.142 at 74 counting bits alike, 0.069 to 0.158 weighted. Scaled so, the deviate of
// unrelated music spreads by 0.98 to 1.03 in each soundtrack and condition, but its far tail is
// wider than a normal one's (beyond 4 in 1.3e-4 of comparisons against 3.2e-5, beyond 5 in 6.7e-6
// against 2.9e-7), so the fingerprint alone claims more than it holds far out. About one half
// instead, the same comparisons spread by 0.25 and 0.22: passages differ in their bits' balance.
double unrelatedSpread(BitCounting counting, double items) {
    const bool weighted = counting == BitCounting::weighted;
    const double longComparison = weighted ? 0.176 : 0.164;
    const double half = weighted ? 7.5 : 11.25;
    return longComparison * std::sqrt(items) / (items + half);
}
constexpr double balancedRate = 0.5;

// A session listens continuously and looks up about every 0.8 s of audio (landmarks every 1.5 s,
// the fingerprint between), about 4,500 lookups an hour; one false listen in a hundred hours of music
// that is not in the catalogue is the target.
constexpr double lookupsPerHour = 4'500;
constexpr double falseListensPerHour = 0.01;

constexpr double ln10 = std::numbers::ln10;

// -ln of the chance that a Poisson count of mean `mean` reaches `count`, which may be a fraction:
// the regularized lower incomplete gamma function P(count, mean).
double poissonTailNegativeLog(double count, double mean) {
    if (count <= 0) return 0;
    if (mean <= 0) return 700;
    if (mean < count + 1) {
        // The series converges quickly here, and keeps the logarithm of a tiny tail exact.
        double term = 1 / count;
        double sum = term;
        for (int n = 1; n < 500 && term > sum * 1e-15; ++n) {
            term *= mean / (count + n);
            sum += term;
        }
        return -(count * std::log(mean) - mean - std::lgamma(count) + std::log(sum));
    }
    // The tail is not small: 1 - Q(count, mean) by Lentz's continued fraction for Q.
    constexpr double tiny = 1e-300;
    double b = mean + 1 - count;
    double c = 1 / tiny;
    double d = 1 / b;
    double fraction = d;
    for (int n = 1; n < 500; ++n) {
        const double an = -n * (n - count);
        b += 2;
        d = an * d + b;
        if (std::abs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::abs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        fraction *= step;
        if (std::abs(step - 1) < 1e-15) break;
    }
    const double upper = std::exp(count * std::log(mean) - mean - std::lgamma(count)) * fraction;
    return -std::log(std::clamp(1 - upper, 1e-300, 1.0));
}

// -ln of the chance that a standard normal variable exceeds `z`.
double normalTailNegativeLog(double z) {
    if (z < 5) return -std::log(0.5 * std::erfc(z / std::numbers::sqrt2));
    // The asymptotic form, where erfc loses its digits.
    return z * z / 2 + std::log(z * std::sqrt(2 * std::numbers::pi)) + std::log1p(1 / (z * z));
}

// The standard normal deviate whose upper tail is e^-negativeLog; 0 for a tail of one half or more,
// as votes that chance explains say nothing against the item.
double deviateOf(double negativeLog) {
    if (negativeLog <= std::numbers::ln2) return 0;
    // Newton's method on the tail's logarithm, whose slope is the normal hazard.
    double z = std::sqrt(2 * negativeLog);
    for (int step = 0; step < 20; ++step) {
        const double value = normalTailNegativeLog(z);
        const double slope = std::exp(value - z * z / 2) / std::sqrt(2 * std::numbers::pi);
        const double next = std::max(0.0, z - (value - negativeLog) / slope);
        if (std::abs(next - z) < 1e-12) break;
        z = next;
    }
    return z;
}

double landmarkDeviate(const MatchEvidence& evidence) {
    return deviateOf(evidence.landmarkScore() * ln10);
}

} // namespace

double MatchEvidence::landmarkScore() const {
    if (landmarkAnchors == 0) return 0;
    return poissonTailNegativeLog(static_cast<double>(landmarkAnchors) / anchorGroup,
                                  expectedLandmarkAnchors / anchorGroup) /
           ln10;
}

double MatchEvidence::fingerprintDeviate() const {
    if (!fingerprint || fingerprint->comparedItems == 0) return 0;
    const auto items = static_cast<double>(fingerprint->comparedItems);
    return (unrelatedRate.value_or(balancedRate) - fingerprint->bitErrorRate) /
           unrelatedSpread(fingerprint->counting, items);
}

double MatchEvidence::fingerprintScore() const {
    if (!fingerprint || fingerprint->comparedItems == 0) return 0;
    return normalTailNegativeLog(fingerprintDeviate()) / ln10;
}

// Stouffer's method: each kind's evidence as a standard normal deviate, the two summed and scaled back
// to one deviate; a kind alone is its own score. Fisher's method, which multiplies the two tails, let
// one kind carry a candidate alone however much the other spoke against it: on the benchmark's
// uncatalogued music, a soundtrack's pieces that share a drum loop gave 21-27 landmark votes where the
// fingerprint agreed no better than unrelated audio (5 false matches in 5,100 sessions at 48 kHz), and
// pieces of one composer came 8 standard errors closer than unrelated audio without a landmark vote.
// Summed deviates need both kinds to speak for the candidate, or one to speak far louder. The two weigh
// alike: weighing the landmarks' anchors at 0.7 of the fingerprint, as votes counted in clumps needed,
// brought the closest of 5,100 uncatalogued sessions 1.7 nearer the bar of 13.6.
double MatchEvidence::score() const {
    const bool hasLandmarks = expectedLandmarkAnchors > 0;
    const bool hasFingerprint = fingerprint && fingerprint->comparedItems > 0;
    if (!hasLandmarks && !hasFingerprint) return 0;
    if (!hasFingerprint) return landmarkScore();
    if (!hasLandmarks) return fingerprintScore();
    const double combined = (landmarkDeviate(*this) + fingerprintDeviate()) / std::numbers::sqrt2;
    return combined > 0 ? normalTailNegativeLog(combined) / ln10 : 0;
}

MatchEvidence MatchEvidence::ofFingerprint(const CatalogIndex& catalog, std::span<const std::uint32_t> query,
                                           std::optional<CatalogHit> compared) {
    MatchEvidence evidence;
    evidence.fingerprint = std::move(compared);
    if (evidence.fingerprint) evidence.unrelatedRate = catalog.unrelatedRate(query, *evidence.fingerprint);
    return evidence;
}

double MatchEvidence::expectedAnchors(std::size_t postingsTouched, const CatalogIndex& catalog) {
    return framesPerOffset * static_cast<double>(postingsTouched) / alignmentsSearched(catalog);
}

double MatchEvidence::alignmentsSearched(const CatalogIndex& catalog) {
    const auto landmarks = catalog.landmarks().landmarkCount();
    const double frames = landmarks > 0 ? static_cast<double>(landmarks) / landmarksPerFrame
                                        : static_cast<double>(catalog.size()) * typicalItemSeconds /
                                              LandmarkFingerprinter::frameSeconds();
    return std::max(1.0, frames);
}

double MatchEvidence::bar(const CatalogIndex& catalog) {
    return std::log10(lookupsPerHour / falseListensPerHour) + std::log10(alignmentsSearched(catalog));
}

double MatchEvidence::confidence(double score, double bar) {
    if (score <= 0) return 0;
    return score / (score + bar);
}

} // namespace platform
