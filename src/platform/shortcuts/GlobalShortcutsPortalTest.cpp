/*
 * Runs GlobalShortcutsPortal against a mock portal on a private bus, once with the GlobalShortcuts
 * interface and once without it. The mock's methods are Python snippets; answering() builds those
 * that reply the way a portal does, with a request path first and a Response signal later. Because
 * the answers are asynchronous, the tests pump Qt events through waitFor() before they check
 * results.
 */
#include "platform/shortcuts/GlobalShortcutsPortal.h"

#include "platform/notifications/testing/PrivateDBusMock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

const QString portalService = "org.freedesktop.portal.Desktop";
const QString portalPath = "/org/freedesktop/portal/desktop";
const QString shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
const QString sessionPath = "/org/freedesktop/portal/desktop/session/test/orvell";

// Answers a request like the portal: on a Request object of its own, named after the caller's name
// on the bus and the call's token, a moment after the call.
QString answering(const QDBusConnection& caller, const QString& results) {
    // Must yield the same path as GlobalShortcutsPortal::request(), or the Response goes out where
    // nobody listens.
    auto sender = caller.baseService().mid(1);
    sender.replace('.', '_');
    // The options are the last argument of both portal methods, hence args[-1]. The timer fires 10
    // ms after the call, so `path` and `results` are bound as default arguments to be at hand by
    // then, and returning False makes it fire just once.
    return QString(R"(from gi.repository import GLib
path = '/org/freedesktop/portal/desktop/request/%1/' + args[-1]['handle_token']
if path not in objects:
    self.AddObject(path, 'org.freedesktop.portal.Request', {}, [])
results = %2
def answer(path=path, results=results):
    get_object(path).EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', [dbus.UInt32(0), results])
    return False
GLib.timeout_add(10, answer)
ret = dbus.ObjectPath(path))")
        .arg(sender, results);
}

// Processes events in slices of up to 20 ms for at most ten seconds. The condition is tested once
// more at the end, so a success in the last slice still counts.
bool waitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class GlobalShortcutsPortalTest : public ::testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv, so these members are declared before it
    // and outlive it.
    int argc = 1;
    char name[16] = "portal_test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
};

TEST_F(GlobalShortcutsPortalTest, BindsTheShortcutAndReportsItsPresses) {
    PrivateDBusMock portal(PrivateDBusMock::Object{portalService, portalPath, shortcutsInterface});
    // This is the property isAvailable() asks for; without it the portal would count as
    // unavailable.
    portal.control(portalPath, "AddProperty", {shortcutsInterface, "version", QVariant::fromValue(1U)});
    portal.addMethod(portalPath, shortcutsInterface, "CreateSession", "a{sv}", "o",
                     answering(portal.connection(), "{'session_handle': '" + sessionPath + "'}"));
    // Echoes the shortcuts it was given and adds the same trigger to each, as if the user had
    // chosen those keys.
    portal.addMethod(
        portalPath, shortcutsInterface, "BindShortcuts", "oa(sa{sv})sa{sv}", "o",
        answering(portal.connection(),
                  "{'shortcuts': dbus.Array([dbus.Struct((s[0], {'description': s[1]['description'], "
                  "'trigger_description': 'Ctrl+Alt+R'})) for s in args[1]], signature='(sa{sv})')}"));
    // Stands in for the keyboard: calling Press emits Activated for the given identifier in the
    // mock's session.
    portal.addMethod(portalPath, "org.example.Keyboard", "Press", "s", "",
                     "self.EmitSignal('org.freedesktop.portal.GlobalShortcuts', 'Activated', 'osta{sv}', "
                     "[dbus.ObjectPath('" +
                         sessionPath + "'), args[0], dbus.UInt64(1), dbus.Dictionary({}, signature='sv')])");

    // Declared before the portal object, whose callbacks hold references to both variables.
    std::vector<QString> pressed;
    int changes = 0;
    GlobalShortcutsPortal shortcuts(portal.connection(),
                                    [&pressed](const QString& id) { pressed.push_back(id); });
    shortcuts.setChanged([&changes] { ++changes; });
    ASSERT_TRUE(shortcuts.isAvailable());
    EXPECT_FALSE(shortcuts.trigger("recognizeNow").has_value());

    shortcuts.bind({{"recognizeNow", "Recognize Now"}});
    ASSERT_TRUE(waitFor([&] { return shortcuts.trigger("recognizeNow").has_value(); }));
    EXPECT_EQ(*shortcuts.trigger("recognizeNow"), "Ctrl+Alt+R");
    // Creating the session changes no triggers; the single change comes from the BindShortcuts
    // answer.
    EXPECT_EQ(changes, 1);
    const auto bound = portal.methodCalls(portalPath, "BindShortcuts");
    ASSERT_EQ(bound.size(), 1U);
    // Shows that the session path from the first answer was carried into the second call.
    EXPECT_EQ(qvariant_cast<QDBusObjectPath>(bound[0].value(0)).path(), sessionPath);

    portal.connection().call(
        QDBusMessage::createMethodCall(portalService, portalPath, "org.example.Keyboard", "Press")
        << QString("recognizeNow"));
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector<QString>{"recognizeNow"});
}

TEST_F(GlobalShortcutsPortalTest, WithoutTheInterfaceNothingIsBoundAndNothingFails) {
    // A portal service of a desktop that does not implement GlobalShortcuts.
    PrivateDBusMock portal(
        PrivateDBusMock::Object{portalService, portalPath, "org.freedesktop.portal.Settings"});
    // Any activation here would fail the test.
    GlobalShortcutsPortal shortcuts(portal.connection(), [](const QString&) { FAIL(); });
    EXPECT_FALSE(shortcuts.isAvailable());
    shortcuts.bind({{"recognizeNow", "Recognize Now"}});
    // bind() has to return before it sends its first request.
    EXPECT_TRUE(portal.methodCalls(portalPath, "CreateSession").empty());
    EXPECT_FALSE(shortcuts.trigger("recognizeNow").has_value());
}

} // namespace
} // namespace platform
