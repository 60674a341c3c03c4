#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Why a catalogue picture could not be kept or read; what() says it.
class CatalogArtworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cover pictures of the catalogue's songs: one file per distinct picture, named after the
// SHA-256 of its bytes, in the "artwork" folder beside the catalogue file, so all tracks of an
// album share one file. An item names its picture by the file's file:// URL. Such a URL may also
// come from outside (an imported history), so reading one takes only a picture that really lies
// inside the folder.
struct CatalogArtwork {
    static constexpr std::size_t maximumSize = 5 * 1024 * 1024;
    static constexpr std::string_view folderName = "artwork";

    // The artwork folder of the catalogue file at `catalog`.
    static std::filesystem::path folder(const std::filesystem::path& catalog);

    // Writes the picture into `folder` unless a file of the same bytes is there, and gives its
    // file:// URL. Throws CatalogArtworkError when the bytes are no picture, are larger than
    // maximumSize, or cannot be written.
    static std::string store(const std::filesystem::path& folder, std::string_view picture);

    // The bytes of the picture `url` names. Throws CatalogArtworkError unless `url` is a file://
    // URL of a regular file inside `folder` once every link is resolved, holding a picture of at
    // most maximumSize bytes.
    static std::string read(const std::filesystem::path& folder, std::string_view url);

    // Deletes the pictures of `folder` whose URL is not among `usedURLs`; other files stay. Gives
    // how many were deleted; a picture that cannot be deleted stays.
    static std::size_t removeUnused(const std::filesystem::path& folder,
                                    const std::set<std::string>& usedURLs);

    static bool isFileURL(std::string_view url);
};

} // namespace platform
