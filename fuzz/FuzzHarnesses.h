#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The parsers that read outside input, each behind one entry point that takes arbitrary bytes.
// libFuzzer drives them in the "fuzz" build (scripts/fuzz); the corpus replay test runs every
// input under fuzz/corpus/<name>/ through them in the ordinary test build, so a crash that was
// found once stays fixed. A harness returns normally for any input: refusing bad input is
// expected; a crash, a sanitizer report or an abort is a finding.
namespace orvell::fuzz {

using Input = std::span<const std::uint8_t>;

// A settings suite file: decoded, and when valid, encoded and decoded again to the same values.
void settingsJSON(Input input);
// A URL handed to the application, through its own routes ("oauth", "widget") and, for its
// query items, the query item decoder with every value type and date strategy.
void urlRoutes(Input input);
// A web service's answer to the Last.fm, ListenBrainz, Rocksky and Maloja clients, served by a
// loopback server: the first byte picks the request, the second the status, the rest is the body.
void serviceJSON(Input input);
// A keyed archive (binary or XML property list) read as an array of strings.
void keyedArchive(Input input);
// An update feed: read as an appcast, its items mapped to releases and the offer chosen.
void appcast(Input input);
// The Open Graph reader joins here once it exists.

struct Harness {
    std::string_view name;
    void (*run)(Input);
};

// Every harness, under its corpus folder's name.
const std::vector<Harness>& harnesses();

} // namespace orvell::fuzz
