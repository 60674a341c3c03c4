/*
 * Reads tags through TagLib's property map, which offers the same keys for different tag formats.
 * values() cleans the texts under a key and drops blank ones, then first() or joined() reduces the
 * list to an optional, while genres stay a list. A file TagLib cannot open returns the default,
 * empty result.
 */
#include "platform/audiofile/AudioFileTags.h"

#include "platform/foundation/ControlCharacters.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// The unsigned parameter matters: isspace is undefined for negative values, which UTF-8 bytes can
// be as plain char. Empty text counts as blank.
bool isBlank(const std::string& text) {
    return std::ranges::all_of(text, [](unsigned char character) { return std::isspace(character) != 0; });
}

std::vector<std::string> values(const TagLib::PropertyMap& properties, const char* key) {
    std::vector<std::string> result;
    const auto found = properties.find(key);
    if (found == properties.end()) return result;
    for (const auto& value : found->second) {
        // Tags end up in terminals and in tab-separated listings.
        auto text = withoutControlCharacters(value.to8Bit(true));
        // Tested after the cleaning, so a value that the cleaning leaves blank is dropped too.
        if (!isBlank(text)) result.push_back(std::move(text));
    }
    return result;
}

// "A" and "B" give "A, B"; no texts give no value rather than an empty string.
std::optional<std::string> joined(const std::vector<std::string>& texts) {
    if (texts.empty()) return std::nullopt;
    std::string result = texts.front();
    for (std::size_t index = 1; index < texts.size(); ++index)
        result += ", " + texts[index];
    return result;
}

std::optional<std::string> first(const std::vector<std::string>& texts) {
    if (texts.empty()) return std::nullopt;
    return texts.front();
}

} // namespace

AudioFileTags readAudioFileTags(const std::filesystem::path& file) {
    AudioFileTags tags;
    const TagLib::FileRef reference(file.c_str(), true, TagLib::AudioProperties::Average);
    if (reference.isNull()) return tags;
    const auto properties = reference.file()->properties();
    tags.title = first(values(properties, "TITLE"));
    tags.artist = joined(values(properties, "ARTIST"));
    tags.albumTitle = first(values(properties, "ALBUM"));
    tags.date = first(values(properties, "DATE"));
    tags.isrc = first(values(properties, "ISRC"));
    tags.genres = values(properties, "GENRE");
    // A length of zero leaves the duration absent. Dividing by 1000.0 keeps the fraction: 2500 ms
    // become 2.5 s.
    if (const auto* audio = reference.audioProperties();
        audio != nullptr && audio->lengthInMilliseconds() > 0)
        tags.duration = audio->lengthInMilliseconds() / 1000.0;
    return tags;
}

} // namespace platform
