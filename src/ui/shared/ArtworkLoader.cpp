#include "ui/shared/ArtworkLoader.h"

#include "platform/matching/CatalogArtwork.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace orvell {

namespace {

// Ten listens at a time in the menu; a little more spares refetching when the list moves on.
constexpr qsizetype cacheLimit = 40;

QImage picture(const QByteArray& data) {
    QImage image;
    if (!data.isEmpty()) image.loadFromData(data);
    return image;
}

} // namespace

ArtworkLoader::ArtworkLoader(std::optional<std::filesystem::path> artworkFolder, QObject* parent)
    : QObject(parent), artworkFolder_(std::move(artworkFolder)) {}

ArtworkLoader::~ArtworkLoader() {
    // Replies are the network manager's children; their finished handlers must not run into a
    // half-destroyed loader.
    for (auto* reply : std::as_const(downloads_)) {
        reply->disconnect(this);
        reply->abort();
    }
}

void ArtworkLoader::load(const QString& url, QObject* receiver, Apply apply) {
    if (const auto cached = cache_.constFind(url); cached != cache_.constEnd()) {
        apply(*cached);
        return;
    }
    const bool isFile = platform::CatalogArtwork::isFileURL(url.toStdString());
    if (isFile && !artworkFolder_) return;
    if (!isFile) {
        const QUrl address(url);
        if (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")) return;
    }
    watch(receiver);
    auto& waiting = waiting_[url];
    waiting.append({receiver, std::move(apply)});
    if (waiting.size() > 1) return;
    if (!isFile) {
        download(url);
        return;
    }
    decode(url, [folder = *artworkFolder_, file = url.toStdString()] {
        try {
            const auto bytes = platform::CatalogArtwork::read(folder, file);
            return picture(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        } catch (const platform::CatalogArtworkError&) {
            // A refused file leaves the view without a cover, as a failed download does.
            return QImage();
        }
    });
}

void ArtworkLoader::cancel(const QObject* receiver) {
    release(receiver);
}

void ArtworkLoader::watch(QObject* receiver) {
    if (receiver == nullptr || watched_.contains(receiver)) return;
    watched_.insert(receiver);
    // A widget says it is destroyed while pointers to it still hold it, so it is named here.
    connect(receiver, &QObject::destroyed, this, [this, receiver] {
        watched_.remove(receiver);
        release(receiver);
    });
}

void ArtworkLoader::download(const QString& url) {
    QNetworkReply* reply = network_.get(QNetworkRequest(QUrl(url)));
    downloads_.insert(url, reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        downloads_.remove(url);
        if (reply->error() != QNetworkReply::NoError || !waiting_.contains(url)) {
            waiting_.remove(url);
            return;
        }
        decode(url, [data = reply->readAll()] { return picture(data); });
    });
}

void ArtworkLoader::decode(const QString& url, std::function<QImage()> work) {
    // The watcher goes with the loader; a job still running then ends on its own, unheard.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        finished(url, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void ArtworkLoader::finished(const QString& url, const QImage& image) {
    const auto waiting = waiting_.take(url);
    if (image.isNull()) return;
    if (cache_.size() >= cacheLimit) cache_.clear();
    const QIcon artwork(QPixmap::fromImage(image));
    cache_.insert(url, artwork);
    for (const auto& entry : waiting) {
        if (entry.receiver) entry.apply(artwork);
    }
}

void ArtworkLoader::release(const QObject* receiver) {
    QList<QNetworkReply*> unwanted;
    for (auto entry = waiting_.begin(); entry != waiting_.end();) {
        entry->removeIf([receiver](const Waiting& waiting) {
            return waiting.receiver.isNull() || waiting.receiver == receiver;
        });
        if (!entry->isEmpty()) {
            ++entry;
            continue;
        }
        if (auto* reply = downloads_.value(entry.key())) unwanted.append(reply);
        entry = waiting_.erase(entry);
    }
    // Aborting finishes the reply at once, which must not meet the loop above.
    for (auto* reply : unwanted)
        reply->abort();
}

} // namespace orvell
