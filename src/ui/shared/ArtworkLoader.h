#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QNetworkReply;

namespace orvell {

// Fetches track artwork once per address and keeps it for the next views that show it. Downloads
// run on Qt's network stack; reading a cover file and decoding a picture run on Qt's thread pool,
// so the main thread never waits for either. Main thread.
class ArtworkLoader final : public QObject {
public:
    using Apply = std::function<void(const QIcon& artwork)>;

    // Covers from the user's own music (file:// addresses) are read from `artworkFolder` only.
    explicit ArtworkLoader(std::optional<std::filesystem::path> artworkFolder = std::nullopt,
                           QObject* parent = nullptr);
    ~ArtworkLoader() override;

    // Calls `apply` with the artwork, at once when it is known, else once it has arrived, as long
    // as `receiver` still exists and has not cancelled. An address that is not http(s) nor a file
    // in the artwork folder, or whose image does not load, leaves `apply` uncalled.
    void load(const QString& url, QObject* receiver, Apply apply);

    // Forgets what `receiver` waits for; a download that nobody waits for any more is stopped. A
    // receiver that is destroyed is forgotten the same way.
    void cancel(const QObject* receiver);

    // Downloads under way, for tests.
    qsizetype downloadCount() const { return downloads_.size(); }

private:
    struct Waiting {
        QPointer<QObject> receiver;
        Apply apply;
    };

    void watch(QObject* receiver);
    void download(const QString& url);
    void decode(const QString& url, std::function<QImage()> work);
    void finished(const QString& url, const QImage& image);
    // Drops the waits of receivers that are gone or `receiver`, and stops downloads left unwanted.
    void release(const QObject* receiver);

    std::optional<std::filesystem::path> artworkFolder_;
    QNetworkAccessManager network_;
    QHash<QString, QIcon> cache_;
    QHash<QString, QList<Waiting>> waiting_;
    QHash<QString, QNetworkReply*> downloads_;
    QSet<const QObject*> watched_;
};

} // namespace orvell
