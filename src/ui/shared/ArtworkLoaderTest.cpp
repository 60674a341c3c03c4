/*
 * Tests ArtworkLoader against real files and a local test server. The loader answers through the
 * event loop, so the tests pump events in waitFor until a condition holds or time runs out. The
 * loads helper turns one request into a yes or no for the address rules, while the cancellation
 * tests call load directly and use a held answer to act while the download is still under way.
 */
#include "ui/shared/ArtworkLoader.h"

#include "core/services/testing/ArtworkTestServer.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/testing/TemporaryDirectory.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvell {
namespace {

// Encodes a real 4 by 4 picture in memory. Because the bytes decode, a refused file in these tests
// is refused for its place, not for its content.
std::string pngPicture() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Checks the condition before the clock and before any events, so a condition that already holds
// returns true at once. Otherwise it handles events in passes of up to 10 ms until the condition
// holds or the limit has passed.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Whether the loader hands over a picture for `url` within a second.
bool loads(ArtworkLoader& loader, const std::string& url) {
    // Lives only for this call: its destruction makes the loader drop a wait that is still open,
    // so the callback cannot write to `applied` after the function has returned.
    QObject receiver;
    bool applied = false;
    loader.load(QString::fromStdString(url), &receiver, [&](const QIcon& icon) { applied = !icon.isNull(); });
    // The loader does not report failure, so an address that yields nothing costs the full second.
    return waitFor([&] { return applied; }, 1000);
}

TEST(ArtworkLoaderTest, ShowsACoverFromTheArtworkFolderAndNothingFromElsewhere) {
    plintha::QtTestApplication application;
    platform::TemporaryDirectory directory{"menu-artwork"};
    const auto folder = directory.path() / "artwork";
    const auto cover = platform::CatalogArtwork::store(folder, pngPicture());
    const auto outside = directory.path() / "outside.png";
    std::ofstream(outside, std::ios::binary) << pngPicture();
    // The link lies inside the folder but its target does not, which checks that a path within the
    // folder is not enough.
    std::filesystem::create_symlink(outside, folder / "link.png");

    ArtworkLoader loader(folder);
    EXPECT_TRUE(loads(loader, cover));
    EXPECT_FALSE(loads(loader, "file://" + outside.string()));
    EXPECT_FALSE(loads(loader, "file://" + (folder / "link.png").string()));
    // Without a folder, load returns for a file address before it registers a wait.
    ArtworkLoader withoutFolder;
    EXPECT_FALSE(loads(withoutFolder, cover));
}

TEST(ArtworkLoaderTest, DownloadsPicturesOnlyFromAnAnswerThatIsOne) {
    plintha::QtTestApplication application;
    testing::ArtworkTestServer server;
    ArtworkLoader loader;
    EXPECT_TRUE(loads(loader, server.url("/artwork.png")));
    EXPECT_FALSE(loads(loader, server.url("/missing.png")));
    EXPECT_FALSE(loads(loader, server.url("/page.html")));
    EXPECT_FALSE(loads(loader, "ftp://127.0.0.1/artwork.png"));
    // Failed and successful downloads alike have left the list, and the ftp address was turned
    // away before a request was made.
    EXPECT_EQ(loader.downloadCount(), 0);
}

TEST(ArtworkLoaderTest, AReceiverThatCancelsOrGoesStopsTheDownloadNobodyElseWaitsFor) {
    plintha::QtTestApplication application;
    enum class Leaving { cancels, isDestroyed };
    // Both ways of leaving must end the same: cancel calls release directly, while destruction
    // gets there through the destroyed signal. Each pass has its own server and loader, so no
    // cached picture or open download carries over.
    for (const auto leaving : {Leaving::cancels, Leaving::isDestroyed}) {
        SCOPED_TRACE(leaving == Leaving::cancels ? "cancels" : "is destroyed");
        testing::ArtworkTestServer server;
        const auto held = QString::fromStdString(server.url("/held.png"));
        ArtworkLoader loader;
        auto leavingReceiver = std::make_unique<QObject>();
        QObject stayingReceiver;
        bool leavingApplied = false;
        bool stayingApplied = false;
        loader.load(held, leavingReceiver.get(), [&](const QIcon&) { leavingApplied = true; });
        // The second load for the same address joins the first one's waiting list and starts no
        // request, which is why the count below is 1 and not 2.
        loader.load(held, &stayingReceiver, [&](const QIcon&) { stayingApplied = true; });
        // Leaving before the request reached the server would not test stopping a download in
        // progress.
        ASSERT_TRUE(waitFor([&] { return server.heldRequestArrived(); }));

        if (leaving == Leaving::cancels)
            loader.cancel(leavingReceiver.get());
        else
            leavingReceiver.reset();
        EXPECT_EQ(loader.downloadCount(), 1) << "another receiver still waits";
        loader.cancel(&stayingReceiver);
        // Holds without pumping events: the last cancel aborts the reply, which emits finished at
        // once, and that handler takes it off the list.
        EXPECT_EQ(loader.downloadCount(), 0);

        server.releaseHeld();
        // The condition never holds, so this just runs events for 200 ms, giving a wrongly kept
        // callback the chance to fire before the flags are checked.
        waitFor([] { return false; }, 200);
        EXPECT_FALSE(leavingApplied);
        EXPECT_FALSE(stayingApplied);
    }
}

TEST(ArtworkLoaderTest, AReceiverThatStaysGetsTheArtworkAnotherOneCancelled) {
    plintha::QtTestApplication application;
    testing::ArtworkTestServer server;
    const auto held = QString::fromStdString(server.url("/held.png"));
    ArtworkLoader loader;
    QObject leaving;
    QObject staying;
    bool leavingApplied = false;
    bool stayingApplied = false;
    loader.load(held, &leaving, [&](const QIcon&) { leavingApplied = true; });
    loader.load(held, &staying, [&](const QIcon& icon) { stayingApplied = !icon.isNull(); });
    ASSERT_TRUE(waitFor([&] { return server.heldRequestArrived(); }));
    // Removes only this receiver's entry; the list for the address is not empty, so the download
    // goes on for the other one.
    loader.cancel(&leaving);
    server.releaseHeld();
    EXPECT_TRUE(waitFor([&] { return stayingApplied; }));
    EXPECT_FALSE(leavingApplied);
}

} // namespace
} // namespace orvell
