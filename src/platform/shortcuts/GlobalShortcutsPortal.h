#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform {

// Global keyboard shortcuts through the XDG desktop portal's GlobalShortcuts interface: a
// session is created, the application's shortcuts are bound in it (the desktop asks the user
// for the keys), and a press of a bound shortcut anywhere calls back with its identifier.
// Desktops without the portal or the interface have no global shortcuts; nothing fails there.
// Main thread.
class GlobalShortcutsPortal : public QObject {
    Q_OBJECT

public:
    struct Shortcut {
        QString id;
        // Shown by the desktop when it asks for the keys.
        QString description;
    };

    using Activated = std::function<void(const QString& id)>;

    GlobalShortcutsPortal(QDBusConnection bus, Activated activated);

    // Whether the session bus offers the GlobalShortcuts interface; asked once.
    bool isAvailable();
    // Starts binding `shortcuts`; the triggers arrive later (see changed). Does nothing where
    // the portal is unavailable.
    void bind(std::vector<Shortcut> shortcuts);
    // How the desktop describes the keys bound to `id` ("Ctrl+Alt+R"); nothing before the
    // binding answered or when the user gave none.
    std::optional<QString> trigger(const QString& id) const;
    // Called after the triggers changed.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    // Activated (o session, s id, t timestamp, a{sv} options).
    void shortcutActivated(const QDBusMessage& message);
    // ShortcutsChanged (o session, a(sa{sv}) shortcuts).
    void shortcutsChanged(const QDBusMessage& message);

private:
    // Calls `method` with a request handle token and connects the request's Response to `slot`,
    // both at the path the portal will use and at the one it returns.
    bool request(const QString& method, QList<QVariant> arguments, const char* slot);
    void takeShortcuts(const QVariant& shortcuts);

    QDBusConnection bus_;
    Activated activated_;
    std::function<void()> changed_;
    std::optional<bool> isAvailable_;
    std::vector<Shortcut> wanted_;
    QString session_;
    std::map<QString, QString> triggers_;
    int requests_ = 0;
};

} // namespace platform
