#pragma once

#include <cstddef>

namespace platform {

// When a listening session looks up, by the audio it has taken: landmarks every `periodSeconds`
// from `firstSeconds` on, and the fingerprint half a period after each, so that lookups come at
// regular audio times, neither kind waits for the other, and no piece of audio leads to two
// lookups. Each lookup weighs everything heard so far, so lookups spread out find as many songs as
// lookups after every buffer, for a fraction of the CPU.
class LookupSchedule {
public:
    enum class Kind { landmarks, fingerprint };

    LookupSchedule() = default;
    LookupSchedule(double firstSeconds, double periodSeconds);

    // Whether a lookup of `kind` fell due by `seconds` of audio and was not taken yet.
    bool isDue(Kind kind, double seconds) const;
    // Takes every lookup of `kind` due by `seconds`: one lookup serves them all.
    void take(Kind kind, double seconds);
    // Audio time of the `number`th lookup of `kind`, from 0.
    double timeOf(Kind kind, std::size_t number) const;

private:
    double firstSeconds_ = 2;
    double periodSeconds_ = 1.5;
    std::size_t landmarkLookups_ = 0;
    std::size_t fingerprintLookups_ = 0;
};

} // namespace platform
