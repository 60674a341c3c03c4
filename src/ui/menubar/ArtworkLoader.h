#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace orvell {

// Fetches track artwork for the menu once per address and keeps it for the next menus.
class ArtworkLoader final : public QObject {
public:
    using Apply = std::function<void(const QIcon& artwork)>;

    explicit ArtworkLoader(QObject* parent = nullptr);

    // Calls `apply` with the artwork, at once when it is known, else once it has arrived, as long
    // as `receiver` still exists. An address that is not http(s) or whose image does not load
    // leaves `apply` uncalled.
    void load(const QString& url, QObject* receiver, Apply apply);

private:
    struct Waiting {
        QPointer<QObject> receiver;
        Apply apply;
    };

    void finished(const QString& url, const QByteArray& data);

    QNetworkAccessManager network_;
    QHash<QString, QIcon> cache_;
    QHash<QString, QList<Waiting>> waiting_;
};

} // namespace orvell
