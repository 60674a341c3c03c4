/*
 * Registers application shortcuts with the desktop portal over D-Bus and passes presses back
 * through a callback. Work runs as a chain of asynchronous answers: bind() sends CreateSession,
 * sessionCreated() stores the session path and sends BindShortcuts, and shortcutsBound() hands the
 * result to takeShortcuts(), which fills the map that trigger() reads. The shortcutsChanged() slot
 * feeds the same map later on. Both portal signals are filtered by session_, so they have no
 * effect until the session is known. Answers and signals reach the slots through Qt's event loop,
 * which must be running.
 */
#include "platform/shortcuts/GlobalShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <utility>

namespace platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

namespace portal {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace portal

} // namespace platform

// Has to stand at global scope, which is why the namespaces are closed above and reopened below.
Q_DECLARE_METATYPE(platform::portal::PortalShortcut)

namespace platform {

namespace portal {

// Writes the D-Bus structure (sa{sv}). The two operators must keep the same field order, and they
// live in the struct's namespace so that QtDBus finds them by argument-dependent lookup.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace portal

namespace {

using portal::PortalShortcut;

// The list needs its own registration beside the element, since BindShortcuts sends a whole QList
// inside a QVariant. The static initialiser makes this happen once per process, however many
// objects are created.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

} // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, Activated activated)
    : bus_(std::move(bus)), activated_(std::move(activated)) {
    registerTypes();
}

// Reads the interface's version property with a blocking call; an error reply means the interface
// is not there. A negative answer is kept just like a positive one.
bool GlobalShortcutsPortal::isAvailable() {
    if (!isAvailable_) {
        auto message = QDBusMessage::createMethodCall(portalService, portalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
        message << shortcutsInterface << QStringLiteral("version");
        isAvailable_ = bus_.isConnected() && bus_.call(message).type() == QDBusMessage::ReplyMessage;
    }
    return *isAvailable_;
}

void GlobalShortcutsPortal::bind(std::vector<Shortcut> shortcuts) {
    if (!isAvailable()) return;
    // Kept in a member because the list is not sent until the session exists, in sessionCreated().
    wanted_ = std::move(shortcuts);
    bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(shortcutActivated(QDBusMessage)));
    bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                 SLOT(shortcutsChanged(QDBusMessage)));
    request(QStringLiteral("CreateSession"), {}, SLOT(sessionCreated(uint, QVariantMap)));
}

// Returns true once the portal has accepted the call; the outcome itself comes later through
// `slot`. The options map is appended here as the last argument, so callers pass just the
// arguments before it.
bool GlobalShortcutsPortal::request(const QString& method, QList<QVariant> arguments, const char* slot) {
    const auto token = QStringLiteral("orvell%1").arg(++requests_);
    // The portal answers on a path made of our name on the bus and the token; listening there
    // before the call means even an immediate answer is heard.
    auto sender = bus_.baseService().mid(1);
    // A bus name of ":1.42" becomes "1_42", so the first request is expected at
    // /org/freedesktop/portal/desktop/request/1_42/orvell1.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const auto expected = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus_.connect(portalService, expected, requestInterface, QStringLiteral("Response"), this, slot);

    QVariantMap options{{QStringLiteral("handle_token"), token}};
    if (method == QStringLiteral("CreateSession")) {
        options.insert(QStringLiteral("session_handle_token"), QStringLiteral("orvell"));
    }
    arguments.append(options);
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    message.setArguments(arguments);
    const auto reply = bus_.call(message);
    // No Response will follow a refused call, so the subscription is taken back.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus_.disconnect(portalService, expected, requestInterface, QStringLiteral("Response"), this, slot);
        return false;
    }
    const auto handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    // The portal's own path wins. The subscription moves to it, or the Response would never reach
    // the slot.
    if (handle != expected) {
        bus_.disconnect(portalService, expected, requestInterface, QStringLiteral("Response"), this, slot);
        bus_.connect(portalService, handle, requestInterface, QStringLiteral("Response"), this, slot);
    }
    return true;
}

void GlobalShortcutsPortal::sessionCreated(uint response, const QVariantMap& results) {
    // Zero is the portal's code for success. Once a session is held, further answers are ignored
    // and the first one stays.
    if (response != 0 || !session_.isEmpty()) return;
    session_ = results.value(QStringLiteral("session_handle")).toString();
    if (session_.isEmpty()) return;
    QList<PortalShortcut> shortcuts;
    for (const auto& shortcut : wanted_) {
        shortcuts.append({shortcut.id, {{QStringLiteral("description"), shortcut.description}}});
    }
    // The order follows the method's signature: session, shortcuts, a string, and then the options
    // that request() adds.
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()},
            SLOT(shortcutsBound(uint, QVariantMap)));
}

void GlobalShortcutsPortal::shortcutsBound(uint response, const QVariantMap& results) {
    if (response != 0) return;
    takeShortcuts(results.value(QStringLiteral("shortcuts")));
}

void GlobalShortcutsPortal::shortcutsChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    // The signal names the session it belongs to; those of other sessions are skipped.
    if (arguments.size() < 2 || qvariant_cast<QDBusObjectPath>(arguments[0]).path() != session_) return;
    takeShortcuts(arguments[1]);
}

void GlobalShortcutsPortal::takeShortcuts(const QVariant& shortcuts) {
    // Each list replaces the previous one entirely, so a shortcut missing from the new list loses
    // its trigger.
    triggers_.clear();
    // The nested list arrives as an undecoded QDBusArgument inside the variant, and qdbus_cast
    // unpacks it through operator>>.
    for (const auto& shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts)) {
        const auto trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // A missing description reads as an empty string and gets no entry, so trigger() returns
        // nullopt for that shortcut.
        if (!trigger.isEmpty()) triggers_[shortcut.id] = trigger;
    }
    // Runs after the map is complete, so the callback can call trigger() at once. It also runs
    // when the new list equals the old one.
    if (changed_) changed_();
}

void GlobalShortcutsPortal::shortcutActivated(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || qvariant_cast<QDBusObjectPath>(arguments[0]).path() != session_) return;
    if (activated_) activated_(arguments[1].toString());
}

std::optional<QString> GlobalShortcutsPortal::trigger(const QString& id) const {
    const auto found = triggers_.find(id);
    if (found == triggers_.end()) return std::nullopt;
    return found->second;
}

} // namespace platform
