#include "platform/matching/CatalogArtwork.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/ImageSignature.h"
#include "platform/http/HttpUrl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

constexpr std::string_view fileScheme = "file://";

// Goes by the leading bytes alone. Anything unmatched becomes ".heic", so the bytes must have
// passed checkPicture first.
std::string_view extensionOf(std::string_view picture) {
    if (picture.starts_with("\x89PNG")) return ".png";
    if (picture.starts_with("\xff\xd8\xff")) return ".jpg";
    if (picture.starts_with("GIF")) return ".gif";
    if (picture.starts_with("RIFF")) return ".webp";
    return ".heic";
}

// One spelling of the folder whatever links lead to it, so the URLs of its pictures compare equal.
std::filesystem::path resolved(const std::filesystem::path& folder) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(folder, error);
    return error ? std::filesystem::absolute(folder) : canonical;
}

// The names store() gives: the digest's 64 hexadecimal digits and an image extension.
bool isPictureName(const std::string& name) {
    // The first dot must follow exactly 64 characters, and all from it on must be a known
    // extension: a digest followed by ".png.partial" does not match.
    const auto dot = name.find('.');
    if (dot != 64) return false;
    const auto extension = std::string_view(name).substr(dot);
    static constexpr std::array<std::string_view, 5> extensions{".png", ".jpg", ".gif", ".webp", ".heic"};
    return std::ranges::all_of(name.substr(0, 64),
                               [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
           std::ranges::find(extensions, extension) != extensions.end();
}

std::string fileURL(const std::filesystem::path& file) {
    std::string url(fileScheme);
    // Each part is encoded by itself, so the slashes between parts stay separators.
    // relative_path() leaves out the root, and the slash put before the first part restores it.
    for (const auto& part : file.relative_path())
        url += "/" + HttpUrl::percentEncode(part.string());
    return url;
}

void checkPicture(std::string_view bytes) {
    // A picture of exactly 5,242,880 bytes still passes.
    if (bytes.size() > CatalogArtwork::maximumSize)
        throw CatalogArtworkError("Artwork of " + std::to_string(bytes.size()) +
                                  " bytes is larger than 5 MB");
    if (!isImageData(bytes)) throw CatalogArtworkError("Artwork file is not an image");
}

} // namespace

std::filesystem::path CatalogArtwork::folder(const std::filesystem::path& catalog) {
    return catalog.parent_path() / folderName;
}

std::string CatalogArtwork::store(const std::filesystem::path& folder, std::string_view picture) {
    checkPicture(picture);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw CatalogArtworkError("Cannot create " + folder.string() + ": " + error.message());
    const auto file = resolved(folder) / (sha256Hex(picture) + std::string(extensionOf(picture)));
    // A file under this name but of another size is written anew; one of the right size is taken
    // as it is, without reading its bytes.
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) != picture.size()) {
        // Written aside and renamed, so a reader never sees half a picture.
        auto partial = file;
        partial += ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
            // Flushing here brings a failed write to light before the rename can put the file in
            // place.
            if (!out.flush()) throw CatalogArtworkError("Cannot write " + partial.string());
        }
        std::filesystem::rename(partial, file, error);
        if (error) throw CatalogArtworkError("Cannot write " + file.string() + ": " + error.message());
    }
    return fileURL(file);
}

std::string CatalogArtwork::read(const std::filesystem::path& folder, std::string_view url) {
    if (!isFileURL(url)) throw CatalogArtworkError("Not a file URL");
    const auto path = HttpUrl::percentDecode(url.substr(fileScheme.size()));
    // System calls end a path at its first NUL, so the file opened would not be the one named.
    if (path.find('\0') != std::string::npos) throw CatalogArtworkError("Artwork file name holds a NUL byte");
    const std::filesystem::path named = path;
    std::error_code error;
    const auto root = std::filesystem::canonical(folder, error);
    if (error) throw CatalogArtworkError("No artwork folder at " + folder.string());
    const auto file = std::filesystem::canonical(named, error);
    if (error) throw CatalogArtworkError("No artwork file at " + named.string());
    // With a root of /a/artwork, /a/secret.png becomes ../secret.png and the root itself becomes
    // ".", so the first part tells both from a file inside. Both paths must be canonical for this,
    // as the comparison looks at text only.
    const auto inside = file.lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".")
        throw CatalogArtworkError("Artwork file " + named.string() + " is outside the artwork folder");
    if (!std::filesystem::is_regular_file(file, error))
        throw CatalogArtworkError("Artwork file " + named.string() + " is not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CatalogArtworkError("Cannot read " + named.string());
    // One byte past the limit is enough to tell an oversized file, however large it is.
    std::string bytes(maximumSize + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was read; an oversized file keeps its extra byte and so fails
    // checkPicture.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    checkPicture(bytes);
    return bytes;
}

std::size_t CatalogArtwork::removeUnused(const std::filesystem::path& folder,
                                         const std::set<std::string>& usedURLs) {
    std::size_t removed = 0;
    std::error_code error;
    const auto root = resolved(folder);
    // A folder that cannot be opened gives an empty iteration, and so a count of 0.
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const auto& file = entry.path();
        if (!entry.is_regular_file(error) || !isPictureName(file.filename().string())) continue;
        if (usedURLs.contains(fileURL(file))) continue;
        if (std::filesystem::remove(file, error)) ++removed;
    }
    return removed;
}

bool CatalogArtwork::isFileURL(std::string_view url) {
    return url.starts_with(fileScheme);
}

} // namespace platform
