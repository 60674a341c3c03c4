/*
 * Finds cover pictures by URL and hands them to callers as icons, from the cache, the artwork
 * folder or a download. Callers asking for a URL that is already being downloaded wait in
 * `waiting_` for that one request; finished() then empties their list, fills the cache and calls
 * them. On failure no callback is called.
 */
#include "ui/menubar/ArtworkLoader.h"

#include "platform/matching/CatalogArtwork.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QUrl>

#include <utility>

namespace orvell {

namespace {

// Ten listens at a time; a little more spares refetching when the list moves on.
constexpr qsizetype cacheLimit = 40;

} // namespace

ArtworkLoader::ArtworkLoader(std::optional<std::filesystem::path> artworkFolder, QObject* parent)
    : QObject(parent), artworkFolder_(std::move(artworkFolder)) {}

void ArtworkLoader::load(const QString& url, QObject* receiver, Apply apply) {
    if (const auto cached = cache_.constFind(url); cached != cache_.constEnd()) {
        apply(*cached);
        return;
    }
    if (platform::CatalogArtwork::isFileURL(url.toStdString())) {
        if (!artworkFolder_) return;
        try {
            const auto picture = platform::CatalogArtwork::read(*artworkFolder_, url.toStdString());
            // Added only after read() has succeeded, so an exception leaves no entry behind in
            // `waiting_`.
            waiting_[url].append({receiver, std::move(apply)});
            finished(url, QByteArray(picture.data(), static_cast<qsizetype>(picture.size())));
        } catch (const platform::CatalogArtworkError&) {
            // A refused file leaves the menu without a cover, as a failed download does.
        }
        return;
    }
    const QUrl address(url);
    if (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")) return;
    auto& waiting = waiting_[url];
    waiting.append({receiver, std::move(apply)});
    // Three calls for one URL give sizes 1, 2 and 3, and just the first starts a request.
    if (waiting.size() > 1) return;
    QNetworkReply* reply = network_.get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        finished(url, reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray());
    });
}

void ArtworkLoader::finished(const QString& url, const QByteArray& data) {
    // Taken out before the check for failure, so that a later load() finds no one waiting and
    // tries again.
    const auto waiting = waiting_.take(url);
    QPixmap image;
    if (data.isEmpty() || !image.loadFromData(data)) return;
    // At 40 entries the whole cache is dropped, and the new picture is then its only one.
    if (cache_.size() >= cacheLimit) cache_.clear();
    const QIcon artwork(image);
    cache_.insert(url, artwork);
    for (const auto& entry : waiting) {
        if (entry.receiver) entry.apply(artwork);
    }
}

} // namespace orvell
