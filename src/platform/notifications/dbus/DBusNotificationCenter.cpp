/*
 * Shows notifications through blocking D-Bus calls and turns the server's signals back into clicks
 * for the application. add() records each notification under the id the server returned; a click
 * looks that id up to find the identifier and user info, and a close signal removes the record.
 * The records, the click handler and the cached markup answer are shared between threads under one
 * mutex, which is not held during bus calls or while the click handler runs.
 */
#include "platform/notifications/dbus/DBusNotificationCenter.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace platform {

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, pixels.
std::optional<QDBusArgument> imageData(const std::string& file) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()))) {
        return std::nullopt;
    }
    // This format fixes the values written below: alpha present, 8 bits per sample, 4 channels.
    // The stride is taken from the converted image, since it has to describe the bytes that are
    // sent.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                           static_cast<int>(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection connection, QString applicationName)
    : connection_(std::move(connection)), applicationName_(std::move(applicationName)) {
    connection_.connect(serviceName, objectPath, interfaceName, "ActionInvoked", this,
                        SLOT(actionInvoked(uint, QString)));
    connection_.connect(serviceName, objectPath, interfaceName, "NotificationClosed", this,
                        SLOT(notificationClosed(uint, uint)));
}

void DBusNotificationCenter::setClickHandler(ClickHandler handler) {
    std::lock_guard lock(mutex_);
    clickHandler_ = std::move(handler);
}

bool DBusNotificationCenter::serverReadsMarkup() {
    {
        // The lock ends before the bus call, which may block for up to five seconds and would
        // otherwise hold up click handling. Two threads may therefore both ask the server the
        // first time; each stores the answer it got. A failed call stores nothing, so the next
        // add() asks again.
        std::lock_guard lock(mutex_);
        if (readsMarkup_) return *readsMarkup_;
    }
    const auto reply = connection_.call(
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "GetCapabilities"),
        QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        throw NotificationError(reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString());
    }
    const bool readsMarkup = reply.arguments().constFirst().toStringList().contains("body-markup");
    std::lock_guard lock(mutex_);
    readsMarkup_ = readsMarkup;
    return readsMarkup;
}

void DBusNotificationCenter::add(const NotificationRequest& request) {
    if (!connection_.isConnected()) throw NotificationError("Not connected to the session bus");
    // Track titles and artists are outside text: a server that reads markup must show them as
    // they are.
    const auto body = serverReadsMarkup() ? fromUtf8(request.body).toHtmlEscaped() : fromUtf8(request.body);

    // Zero tells the server to make a new notification; any other value names the one to replace.
    uint replacesID = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, shown] : shown_) {
            if (shown.identifier == request.identifier) replacesID = id;
        }
    }
    // The record is gone once the server has reported the notification closed, so a late update
    // ends here without a call to Notify.
    if (request.onlyUpdatesShown && replacesID == 0) return;
    QVariantMap hints;
    if (request.image) {
        // An image that cannot be decoded is left out, and the notification is still shown.
        if (auto image = imageData(*request.image)) hints.insert("image-data", QVariant::fromValue(*image));
    }
    if (!request.playsSound) hints.insert("suppress-sound", true);

    auto message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Notify");
    // The empty string is the icon name. Actions come in pairs of key and label, here "default"
    // with no label, and -1 leaves the display time to the server.
    message << applicationName_ << replacesID << QString() << fromUtf8(request.title) << body
            << QStringList{"default", QString()} << hints << -1;
    const auto reply = connection_.call(message, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        throw NotificationError(reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString());
    }
    const auto id = reply.arguments().constFirst().toUInt();
    std::lock_guard lock(mutex_);
    // The server may answer a replacement with a different id; without this the old record would
    // stay and match the same identifier again.
    if (replacesID != 0) shown_.erase(replacesID);
    shown_[id] = {request.identifier, request.userInfo};
}

void DBusNotificationCenter::actionInvoked(uint id, const QString& actionKey) {
    if (actionKey != "default") return;
    ClickHandler handler;
    NotificationClick click;
    {
        std::lock_guard lock(mutex_);
        const auto shown = shown_.find(id);
        if (shown == shown_.end() || !clickHandler_) return;
        click = {shown->second.identifier, shown->second.userInfo};
        // The handler is copied and called after the lock is released, so it may itself call add()
        // or setClickHandler(), which take the same non-recursive mutex.
        handler = clickHandler_;
    }
    handler(click);
}

void DBusNotificationCenter::notificationClosed(uint id, uint) {
    std::lock_guard lock(mutex_);
    shown_.erase(id);
}

} // namespace platform
