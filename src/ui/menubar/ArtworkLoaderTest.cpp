#include "ui/menubar/ArtworkLoader.h"

#include "platform/matching/CatalogArtwork.h"
#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <fstream>
#include <optional>
#include <string>

namespace orvell {
namespace {

std::string pngPicture() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Whether the loader hands over a picture for `url`; a file address is read at once.
bool loads(ArtworkLoader& loader, const std::string& url) {
    // The receiver lives only for this call, so an answer that came later would not write to the
    // dead `applied`.
    QObject receiver;
    bool applied = false;
    loader.load(QString::fromStdString(url), &receiver, [&](const QIcon& icon) { applied = !icon.isNull(); });
    return applied;
}

TEST(ArtworkLoaderTest, ShowsACoverFromTheArtworkFolderAndNothingFromElsewhere) {
    plintha::QtTestApplication application;
    platform::TemporaryDirectory directory{"menu-artwork"};
    const auto folder = directory.path() / "artwork";
    const auto cover = platform::CatalogArtwork::store(folder, pngPicture());
    const auto outside = directory.path() / "outside.png";
    std::ofstream(outside, std::ios::binary) << pngPicture();
    // The link's own path lies inside the folder, its target outside.
    std::filesystem::create_symlink(outside, folder / "link.png");

    ArtworkLoader loader(folder);
    EXPECT_TRUE(loads(loader, cover));
    EXPECT_FALSE(loads(loader, "file://" + outside.string()));
    EXPECT_FALSE(loads(loader, "file://" + (folder / "link.png").string()));
    // Without a folder even the stored cover is refused.
    ArtworkLoader withoutFolder;
    EXPECT_FALSE(loads(withoutFolder, cover));
}

} // namespace
} // namespace orvell
