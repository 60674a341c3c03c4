/*
 * Opens a file with TagLib, finds its concrete type by dynamic casts and hands its picture store
 * to one of three extractors: ID3v2 frames, FLAC pictures or MP4 covers. The extractors copy the
 * bytes into a string, because TagLib's objects die with the local file reference.
 */
#include "platform/audiofile/AudioFilePicture.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace platform {

namespace {

std::string bytesOf(const TagLib::ByteVector& data) {
    return {data.data(), data.size()};
}

// A front cover wins wherever it stands: after a back cover, the second picture is returned.
// Without one, the first picture is the fallback. A null tag means no picture.
std::optional<std::string> id3v2Picture(TagLib::ID3v2::Tag* tag) {
    if (tag == nullptr) return std::nullopt;
    std::optional<std::string> first;
    for (auto* frame : tag->frameList("APIC")) {
        // The list holds base-class pointers, so a frame that is not of the picture type is
        // skipped.
        const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture == nullptr) continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return bytesOf(picture->picture());
        if (!first) first = bytesOf(picture->picture());
    }
    return first;
}

std::optional<std::string> flacPicture(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    std::optional<std::string> first;
    for (const auto* picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) return bytesOf(picture->data());
        if (!first) first = bytesOf(picture->data());
    }
    return first;
}

// MP4 covers carry no front or back mark, so the first one is taken.
std::optional<std::string> mp4Picture(TagLib::MP4::Tag* tag) {
    if (tag == nullptr || !tag->contains("covr")) return std::nullopt;
    const auto covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty()) return std::nullopt;
    return bytesOf(covers.front().data());
}

} // namespace

std::optional<std::string> readEmbeddedPicture(const std::filesystem::path& file) {
    // False skips the audio properties, which are not needed here.
    const TagLib::FileRef reference(file.c_str(), false);
    if (reference.isNull()) return std::nullopt;
    auto* opened = reference.file();
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(opened))
        return id3v2Picture(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr);
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(opened))
        return id3v2Picture(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr);
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(opened))
        return id3v2Picture(aiff->hasID3v2Tag() ? aiff->tag() : nullptr);
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(opened)) return flacPicture(flac->pictureList());
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(opened)) return mp4Picture(mp4->tag());
    // Casting the tag instead of the file covers the Ogg formats together, since they share this
    // comment type.
    if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(opened->tag()))
        return flacPicture(xiph->pictureList());
    return std::nullopt;
}

} // namespace platform
