#pragma once

#include "platform/matching/CatalogIndex.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Music-like test audio made from a seed: a chord progression (held or arpeggiated), a bass line,
// a through-composed melody and drums, with tempo, key, mode and timbres drawn from the seed. The
// melody never repeats, so every excerpt has one place in its song. Mono, peak 0.8.
std::vector<float> generateSong(std::uint32_t seed, double seconds, int sampleRate = 44100);

// White noise at `snrDecibels` below the audio's own power.
void addWhiteNoise(std::vector<float>& samples, double snrDecibels, std::uint32_t seed);

// A small room: four feedback combs and two all-pass filters (about 1 s of decay) under the dry
// sound.
std::vector<float> withRoomReverb(std::span<const float> samples, int sampleRate = 44100);

std::vector<std::int16_t> toInt16(std::span<const float> samples);

// `seconds` of `samples` from `startSeconds` on.
std::vector<float> excerpt(std::span<const float> samples, double startSeconds, double seconds,
                           int sampleRate = 44100);

// A catalogue entry for generated audio: identifier "generated-<seed>", title "Song <seed>",
// artist "Generator", genre "Test", with the audio's duration and fingerprint.
CatalogEntry generatedEntry(std::uint32_t seed, std::span<const float> audio, int sampleRate = 44100);

} // namespace platform
