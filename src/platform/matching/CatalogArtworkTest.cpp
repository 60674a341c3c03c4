/*
 * Tests the artwork store against real files and links in a temporary directory per test. They
 * cover the round trip from bytes to URL and back, the URLs that reading must refuse, and the
 * clean-up of pictures no longer in use. Files that the store would not create itself are written
 * directly, to set up the cases it must refuse or leave alone.
 */
#include "platform/matching/CatalogArtwork.h"

#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform {
namespace {

// The PNG signature and a few more bytes pass as an image here; nothing decodes the picture.
const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + "cover";

void write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(CatalogArtworkTest, StoresAPictureOnceUnderItsDigestAndReadsItBack) {
    TemporaryDirectory directory{"catalog-artwork"};
    const auto folder = CatalogArtwork::folder(directory.path() / "catalog.sqlite");
    EXPECT_EQ(folder, directory.path() / "artwork");

    const auto url = CatalogArtwork::store(folder, picture);
    EXPECT_TRUE(url.starts_with("file:///")) << url;
    EXPECT_TRUE(url.ends_with(".png")) << url;
    EXPECT_EQ(CatalogArtwork::store(folder, picture), url);
    EXPECT_EQ(CatalogArtwork::read(folder, url), picture);
    // A single entry also shows that no ".partial" file stays behind.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    EXPECT_THROW(CatalogArtwork::store(folder, "<html>"), CatalogArtworkError);
    // The signature is kept, so it is the size, 13 bytes over the limit, that is refused.
    EXPECT_THROW(CatalogArtwork::store(folder, picture + std::string(CatalogArtwork::maximumSize, 'x')),
                 CatalogArtworkError);
}

TEST(CatalogArtworkTest, ReadsOnlyPicturesThatReallyLieInTheFolder) {
    TemporaryDirectory directory{"catalog-artwork-escape"};
    const auto folder = directory.path() / "data" / "artwork";
    std::filesystem::create_directories(folder);
    const auto outside = directory.path() / "secret.png";
    write(outside, picture);
    std::filesystem::create_symlink(outside, folder / "link.png");
    // A path through this link names no ".." and yet leaves the folder, so only resolving links
    // can catch it.
    std::filesystem::create_directory_symlink(directory.path(), folder / "up");
    write(folder / "notes.png", "not a picture");
    write(folder / "huge.png", picture + std::string(CatalogArtwork::maximumSize, 'x'));
    std::filesystem::create_directory(folder / "album.png");
    const auto url = [](const std::filesystem::path& file) { return "file://" + file.string(); };

    // Each address fails for its own reason: outside directly, by plain or encoded "..", or
    // through a link; then bad content, excess size, a directory, a missing file, the folder
    // itself, and two without the file scheme.
    const std::vector<std::string> refused = {
        url(outside),
        url(folder / ".." / ".." / "secret.png"),
        "file://" + (folder / "%2E%2E" / "%2E%2E" / "secret.png").string(),
        url(folder / "link.png"),
        url(folder / "up" / "secret.png"),
        url(folder / "notes.png"),
        url(folder / "huge.png"),
        url(folder / "album.png"),
        url(folder / "absent.png"),
        url(folder),
        "https://example.com/" + (folder / "cover.png").string(),
        (folder / "cover.png").string(),
    };
    for (const auto& address : refused)
        EXPECT_THROW(CatalogArtwork::read(folder, address), CatalogArtworkError) << address;

    write(folder / "cover with space.png", picture);
    EXPECT_EQ(CatalogArtwork::read(folder, "file://" + (folder / "cover%20with%20space.png").string()),
              picture);
    // Cut at the NUL, this name would be that of the picture just written, which is readable.
    EXPECT_THROW(
        CatalogArtwork::read(folder, "file://" + (folder / "cover%20with%20space.png%00.txt").string()),
        CatalogArtworkError);
    EXPECT_THROW(CatalogArtwork::read(directory.path() / "missing", url(folder / "cover with space.png")),
                 CatalogArtworkError);
}

TEST(CatalogArtworkTest, RemovesOnlyItsOwnPicturesThatNoSongUses) {
    TemporaryDirectory directory{"catalog-artwork-unused"};
    const auto folder = directory.path() / "artwork";
    const auto used = CatalogArtwork::store(folder, picture);
    const auto unused = CatalogArtwork::store(folder, picture + "2");
    // Valid picture bytes under a name that is no digest: the clean-up goes by the name and must
    // leave it.
    write(folder / "notes.png", picture);
    // The same folder through a link: the URLs still name the same files.
    std::filesystem::create_directory_symlink(directory.path(), directory.path() / "link");

    // Only the second picture goes. The used one stays because the folder is resolved before URLs
    // are compared; otherwise its URL would run through "link" and match nothing.
    EXPECT_EQ(CatalogArtwork::removeUnused(directory.path() / "link" / "artwork", {used}), 1U);

    EXPECT_EQ(CatalogArtwork::read(folder, used), picture);
    EXPECT_THROW(CatalogArtwork::read(folder, unused), CatalogArtworkError);
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.png"));
    EXPECT_EQ(CatalogArtwork::removeUnused(directory.path() / "absent", {}), 0U);
}

} // namespace
} // namespace platform
