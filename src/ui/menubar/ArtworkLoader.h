#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

namespace orvell {

// Fetches track artwork for the menu once per address and keeps it for the next menus.
class ArtworkLoader final : public QObject {
public:
    using Apply = std::function<void(const QIcon& artwork)>;

    // Covers from the user's own music (file:// addresses) are read from `artworkFolder` only.
    explicit ArtworkLoader(std::optional<std::filesystem::path> artworkFolder = std::nullopt,
                           QObject* parent = nullptr);

    // Calls `apply` with the artwork, at once when it is known, else once it has arrived, as long
    // as `receiver` still exists. An address that is not http(s) nor a file in the artwork folder,
    // or whose image does not load, leaves `apply` uncalled.
    void load(const QString& url, QObject* receiver, Apply apply);

private:
    struct Waiting {
        QPointer<QObject> receiver;
        Apply apply;
    };

    void finished(const QString& url, const QByteArray& data);

    std::optional<std::filesystem::path> artworkFolder_;
    QNetworkAccessManager network_;
    QHash<QString, QIcon> cache_;
    QHash<QString, QList<Waiting>> waiting_;
};

} // namespace orvell
