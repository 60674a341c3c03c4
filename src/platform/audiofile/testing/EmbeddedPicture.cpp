/*
 * Adds one picture to an existing file's tags. The file's concrete type decides which kind of tag
 * object is built, and a single save at the end writes the change to disk. Objects made with `new`
 * are handed to TagLib, which owns and deletes them.
 */
#include "platform/audiofile/testing/EmbeddedPicture.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

#include <stdexcept>

namespace platform {

namespace {

// The caller must pass the result to addPicture(), which takes ownership. The type is given as PNG
// whatever `data` holds.
TagLib::FLAC::Picture* flacPicture(const TagLib::ByteVector& data, bool frontCover) {
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(frontCover ? TagLib::FLAC::Picture::FrontCover : TagLib::FLAC::Picture::BackCover);
    picture->setMimeType("image/png");
    picture->setData(data);
    return picture;
}

} // namespace

void embedPicture(const std::filesystem::path& file, const std::string& picture, bool frontCover) {
    const TagLib::ByteVector data(picture.data(), static_cast<unsigned int>(picture.size()));
    TagLib::FileRef reference(file.c_str(), false);
    auto* opened = reference.file();
    // A file TagLib cannot open gives a null pointer here. The casts then fail as well, and the
    // last branch throws.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(opened)) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(frontCover ? TagLib::ID3v2::AttachedPictureFrame::FrontCover
                                  : TagLib::ID3v2::AttachedPictureFrame::BackCover);
        frame->setMimeType("image/png");
        frame->setPicture(data);
        // True creates the ID3v2 tag if the file has none yet.
        mpeg->ID3v2Tag(true)->addFrame(frame);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(opened)) {
        flac->addPicture(flacPicture(data, frontCover));
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(opened)) {
        // setItem() replaces the whole list, so existing covers are fetched first and the new one
        // goes behind them. A reader that takes the first cover still gets the old one.
        auto covers = mp4->tag()->contains("covr") ? mp4->tag()->item("covr").toCoverArtList()
                                                   : TagLib::MP4::CoverArtList();
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, data));
        mp4->tag()->setItem("covr", covers);
    } else if (auto* xiph =
                   opened != nullptr ? dynamic_cast<TagLib::Ogg::XiphComment*>(opened->tag()) : nullptr) {
        xiph->addPicture(flacPicture(data, frontCover));
    } else {
        throw std::runtime_error("No picture tags for " + file.string());
    }
    if (!opened->save()) throw std::runtime_error("TagLib could not save " + file.string());
}

} // namespace platform
