#include "ui/menubar/ArtworkLoader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QUrl>

namespace orvell {

namespace {

// Ten listens at a time; a little more spares refetching when the list moves on.
constexpr qsizetype cacheLimit = 40;

} // namespace

ArtworkLoader::ArtworkLoader(QObject* parent) : QObject(parent) {}

void ArtworkLoader::load(const QString& url, QObject* receiver, Apply apply) {
    if (const auto cached = cache_.constFind(url); cached != cache_.constEnd()) {
        apply(*cached);
        return;
    }
    const QUrl address(url);
    if (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")) return;
    auto& waiting = waiting_[url];
    waiting.append({receiver, std::move(apply)});
    if (waiting.size() > 1) return;
    QNetworkReply* reply = network_.get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        finished(url, reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray());
    });
}

void ArtworkLoader::finished(const QString& url, const QByteArray& data) {
    const auto waiting = waiting_.take(url);
    QPixmap image;
    if (data.isEmpty() || !image.loadFromData(data)) return;
    if (cache_.size() >= cacheLimit) cache_.clear();
    const QIcon artwork(image);
    cache_.insert(url, artwork);
    for (const auto& entry : waiting) {
        if (entry.receiver) entry.apply(artwork);
    }
}

} // namespace orvell
