/*
 * Drives a real ChannelsWindow with synthesized keys and clicks and checks what follows from them.
 * The fixture puts a channel registry over a test database and a ListenBrainz client pointed at a
 * test server, while channel health and music recognition are fakes. A gesture goes through the
 * window into its store, and its effects are then read from the window's state, the stored rows,
 * the keychain and the server's requests. Many effects do not show at once, so the tests wait for
 * a condition with waitUntil before they check anything that depends on it.
 */
#include "ui/channels/ChannelsWindow.h"

#include "core/channels/framework/ChannelKeychain.h"
#include "core/channels/listenbrainz/ListenBrainzAPI.h"
#include "core/channels/listenbrainz/ListenBrainzClient.h"
#include "core/channels/registry/ChannelConfigurationState.h"
#include "core/channels/registry/ChannelRegistry.h"
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/channels/scrobbling/testing/SampleListens.h"
#include "core/database/testing/RecordsTestDatabase.h"
#include "core/persistence/ChannelInstancePersistence.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "core/persistence/OutboxPersistence.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/SharedValues.h"
#include "platform/defaults/SharedValuesKey.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "ui/channels/testing/ChannelsWindowTesting.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using testing::visibleWithText;
using testing::waitUntil;

using namespace std::chrono_literals;

// The one token the validate-token handler below accepts. The test server gets the same value, so
// a listen sent with the saved token matches it there too.
const std::string token = "lb-token-0123";

// The order of the members is part of the setup: the registry's initializer uses the database and
// the server, and the dependency scope uses the registry. Moving one of them above what it uses
// would read a member that is not yet constructed.
class ChannelsWindowTest : public ::testing::Test {
protected:
    // The handler reports failure in the body and not in the HTTP status: "Token lb-token-0123" is
    // answered with valid true and the user name alice, another header with valid false. The name
    // alice is what the main journey later expects in the pane and in the keychain.
    ChannelsWindowTest() {
        server.http().server().Get("/1/validate-token", [](const auto& request, auto& response) {
            const bool valid = request.get_header_value("Authorization") == "Token " + token;
            response.set_content(valid ? R"({"code": 200, "valid": true, "user_name": "alice"})"
                                       : R"({"code": 200, "valid": false})",
                                 "application/json");
        });
        // The constructor body runs after all member initializers, so the database, the server and
        // the dependency scope are in place when the instances are loaded.
        registry.loadInstances();
    }

    // Reads the database anew on each call, so a waitUntil condition built on it sees a change as
    // soon as it is stored.
    std::vector<ChannelInstance> rows() { return database.fetchAll<ChannelInstance>(); }
    // Gives nullopt when no stored row has the id, which is how the tests check a deletion.
    // Conditions that dereference the result directly rely on the row being there.
    std::optional<ChannelInstance> row(const std::string& id) {
        for (auto& instance : rows()) {
            if (instance.instanceID.rawValue == id) return instance;
        }
        return std::nullopt;
    }

    // Searches the menu as it is now for an exact label. A nullptr is a result in its own right:
    // it shows that the window does not offer that type at the moment.
    QAction* addMenuEntry(ChannelsWindow& window, const QString& label) {
        for (auto* action : window.addButton()->menu()->actions()) {
            if (action->text() == label) return action;
        }
        return nullptr;
    }

    // Declared first, so that the Qt application exists before the other members and outlives
    // them, as widgets need it.
    plintha::QtTestApplication application;
    ChannelTestEnvironment environment;
    testing::RecordsTestDatabase database;
    ListenBrainzTestServer server{token};
    // Filled by the fake recognition client's start and stop, in the order of the calls.
    std::vector<std::string> recognitionCalls;
    ChannelRegistry registry = ChannelRegistry::makeLive(
        ChannelInstancePersistence::live(database.queue()),
        ChannelPublicationPersistence::live(database.queue()), OutboxPersistence::live(database.queue()),
        [](const ChannelInstanceID& instanceID) { return ChannelKeychain(instanceID); },
        [this] {
            // The dependencies member is not constructed yet at this point, so a short-lived scope
            // supplies the ListenBrainz client while the channel factory is made. Without it the
            // factory would be built outside the test's client setup.
            platform::DependencyScope scope(
                [this](platform::DependencyValues& values) { setClient(values); });
            return standardChannelFactory();
        }());
    // Declared last because its lambda uses the registry, the database and the server. It is
    // therefore also the first member destroyed, while those three still exist.
    platform::DependencyScope dependencies{[this](platform::DependencyValues& values) {
        setClient(values);
        values.set<platform::UUIDGeneratorKey>(platform::UUIDGenerator::incrementing());
        values.set<ChannelRegistryKey>(registry);
        values.set<ChannelInstancePersistenceKey>(ChannelInstancePersistence::live(database.queue()));
        values.set<ChannelConfigurationStateKey>(std::make_shared<ChannelConfigurationState>(registry));
        // A new object for each test keeps a "selectedChannel" set in one test from choosing the
        // selection in the next.
        values.set<platform::SharedValuesKey>(std::make_shared<platform::SharedValues>());
        // Reports no broken instance and no error, and drops the callback, so health cannot change
        // the list in the middle of a test.
        values.set<ChannelHealthServiceClientKey>(
            {.brokenInstances = [] { return std::set<ChannelInstanceID>{}; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .lastErrors = [] { return std::map<ChannelInstanceID, std::string>{}; }});
        // The status stays the default one even after start or stop; those two only record the
        // call. The listening test depends on this difference between what was asked and what the
        // service reports.
        values.set<MusicRecognitionServiceClientKey>(
            {.status = [] { return MusicRecognitionStatus{}; },
             .observe = [](platform::StoreObservation::Callback) { return platform::StoreObservation(); },
             .start = [this] { recognitionCalls.push_back("start"); },
             .stop = [this] { recognitionCalls.push_back("stop"); },
             .recognizeNow = [] {}});
    }};

    // Runs during the initialization of registry and dependencies, before the fixture is complete.
    // That works because it touches only the server, which is declared above both.
    void setClient(platform::DependencyValues& values) {
        values.set<ListenBrainzClientKey>(
            ListenBrainzClient::forwardingTo(std::make_shared<ListenBrainzAPI>(server.baseUrl())));
    }
};

// The main journey: a ListenBrainz instance set up, connected and used, a server of one's own
// renamed and moved, then both switched off and deleted; the stored rows and keychain items follow
// each step.
TEST_F(ChannelsWindowTest, SettingUpChannelsThroughTheWindowStoresThemAndPublishesThroughThem) {
    ChannelsWindow window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return addMenuEntry(window, "ListenBrainz") != nullptr; }));
    // An exact count, so adding or removing an entry of the menu means changing this number.
    EXPECT_EQ(window.addButton()->menu()->actions().size(), 13);
    EXPECT_FALSE(window.removeButton()->isEnabled());

    // Add.
    addMenuEntry(window, "ListenBrainz")->trigger();
    ASSERT_TRUE(waitUntil([&] { return window.state().selection == ChannelInstanceID{"listenbrainz"}; }));
    ASSERT_TRUE(row("listenbrainz"));
    // A new instance is stored switched off; the user enables it in a step of its own.
    EXPECT_FALSE(row("listenbrainz")->isEnabled);
    // ListenBrainz can be added once, so its entry leaves the menu as soon as the instance exists.
    EXPECT_EQ(addMenuEntry(window, "ListenBrainz"), nullptr);
    EXPECT_TRUE(window.removeButton()->isEnabled());

    // Enable from the keyboard.
    auto* enable = visibleWithText<QCheckBox>(*window.pane(), "Enable ListenBrainz scrobbling");
    ASSERT_NE(enable, nullptr);
    enable->setFocus();
    QTest::keyClick(enable, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return row("listenbrainz")->isEnabled; }));

    // A token with a line break is refused before any request.
    auto* tokenField = window.pane()->findChild<QLineEdit*>();
    ASSERT_TRUE(waitUntil([&] { return tokenField->isVisible(); }));
    // setText places the line break in the field in one step, and the Return after it is the only
    // key that submits.
    tokenField->setText(QString::fromStdString(token + "\n"));
    QTest::keyClick(tokenField, Qt::Key_Return);
    // There is no wait here: the refusal has to be visible as soon as the key event has been
    // handled.
    EXPECT_NE(visibleWithText<QLabel>(
                  *window.pane(),
                  "The token contains a line break or another control character. Paste it again "
                  "without them."),
              nullptr);
    EXPECT_TRUE(server.http().requests().empty());

    // Save a real token: Return activates the save.
    tokenField->clear();
    // The two leading spaces test the trimming: "  lb-token-0123" is typed, and the keychain check
    // below expects "lb-token-0123".
    QTest::keyClicks(tokenField, QString::fromStdString("  " + token));
    QTest::keyClick(tokenField, Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return visibleWithText<QLabel>(*window.pane(), "Connected as") != nullptr; }));
    // The account name links to the account's page.
    const auto accountLabels = window.pane()->findChildren<QLabel*>();
    // The label is found by its accessible name, since its text is the link itself. The visibility
    // test passes over a label that is present but hidden.
    const auto account = std::ranges::find_if(accountLabels, [](QLabel* label) {
        return label->accessibleName() == "Connected as" && label->isVisible();
    });
    ASSERT_NE(account, accountLabels.end());
    EXPECT_EQ((*account)->text(), R"(<a href="https://listenbrainz.org/user/alice">alice</a>)");
    // Made from the same instance ID that the registry's keychain factory receives, so it reads
    // the items that the pane saved.
    const ChannelKeychain keychain(ChannelInstanceID{"listenbrainz"});
    EXPECT_EQ(keychain.string("userToken"), token);
    EXPECT_EQ(keychain.string("username"), "alice");

    // Test the stored token against the server.
    QTest::mouseClick(visibleWithText<QPushButton>(*window.pane(), "Test Connection"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return visibleWithText<QPushButton>(*window.pane(), "Connection OK") != nullptr; }));

    // A listen is published to the instance set up here, through the registry's channel.
    const auto enabled = registry.enabledInstances();
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_TRUE(enabled[0]->isConfigured());
    enabled[0]->write(sampleListen(), {});
    // Checked without a wait, so write has to have delivered the listen by the time it returns.
    ASSERT_EQ(server.accepted().size(), 1u);
    EXPECT_EQ(server.accepted()[0]["payload"][0]["track_metadata"]["track_name"], sampleListen().track.title);

    // A server of one's own, renamed through its name field.
    addMenuEntry(window, "ListenBrainz-compatible")->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return rows().size() == 2 && window.state().selectedInstance() != nullptr &&
               window.state().selectedInstance()->channelType == ChannelType::lbCompatible;
    }));
    // A copy, because the selection moves to ListenBrainz further down while this ID is still
    // needed to find the server's row.
    const auto serverID = window.state().selection->rawValue;
    auto* serverEnable =
        visibleWithText<QCheckBox>(*window.pane(), "Enable ListenBrainz-compatible scrobbling");
    ASSERT_NE(serverEnable, nullptr);
    QTest::keyClick(serverEnable, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return row(serverID)->isEnabled; }));
    // Taken by position: the name field is the first line edit in this pane. A field placed before
    // it would be picked instead.
    auto* nameField = window.pane()->findChildren<QLineEdit*>().at(0);
    nameField->setFocus();
    // Selecting the whole text makes the typed name replace the old one instead of being added to
    // it.
    nameField->selectAll();
    QTest::keyClicks(nameField, "Home server");
    QTest::keyClick(nameField, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return row(serverID)->displayName == "Home server"; }));
    // Another instance's name is refused.
    nameField->selectAll();
    // The other instance is shown as "ListenBrainz", so the lower-case spelling also proves that
    // the comparison of names ignores case.
    QTest::keyClicks(nameField, "listenbrainz");
    QTest::keyClick(nameField, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window.state().displayNameError.has_value(); }));
    EXPECT_EQ(row(serverID)->displayName, "Home server");

    // Reorder from the keyboard: the server moves above ListenBrainz.
    window.instanceList()->setFocus();
    // The server is the selected row, at position 1. Alt+Up swaps it with the row above, which
    // gives it sort order 0 and ListenBrainz 1.
    QTest::keyClick(window.instanceList(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(
        waitUntil([&] { return row(serverID)->sortOrder == 0 && row("listenbrainz")->sortOrder == 1; }));
    EXPECT_EQ(window.instanceList()->item(0)->data(Qt::AccessibleTextRole).toString(), "Home server");

    // Select ListenBrainz again and disable it.
    window.instanceList()->setCurrentRow(1);
    ASSERT_TRUE(waitUntil([&] { return window.state().selection == ChannelInstanceID{"listenbrainz"}; }));
    // Looked up again because the selection went to another channel type and back; the earlier
    // pointer belongs to a pane that may no longer exist.
    enable = visibleWithText<QCheckBox>(*window.pane(), "Enable ListenBrainz scrobbling");
    ASSERT_NE(enable, nullptr);
    QTest::keyClick(enable, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !row("listenbrainz")->isEnabled; }));
    // The one instance left enabled is "Home server".
    EXPECT_TRUE(registry.enabledInstances().size() == 1);

    // Delete: the alert's "Delete" removes the row and the keychain items.
    QTest::mouseClick(window.removeButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return window.deleteAlert() != nullptr && window.deleteAlert()->isVisible(); }));
    EXPECT_EQ(window.deleteAlert()->text(), "Delete ListenBrainz?");
    QAbstractButton* deleteButton = nullptr;
    for (auto* button : window.deleteAlert()->buttons()) {
        if (button->text() == "Delete") deleteButton = button;
    }
    ASSERT_NE(deleteButton, nullptr);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !row("listenbrainz"); }));
    // Waited for separately from the deleted row: once ListenBrainz is gone, the selection has to
    // pass to the remaining instance.
    ASSERT_TRUE(waitUntil([&] { return window.state().selection == ChannelInstanceID{serverID}; }));
    EXPECT_EQ(keychain.string("userToken"), std::nullopt);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ChannelsWindowTest, EscapeClosesTheDeleteAlertWithoutDeleting) {
    registry.addInstance(ChannelType::maloja, "Maloja", {});
    // Set before the window is built, so that it opens with Maloja selected and the remove button
    // has something to act on.
    platform::dependency<platform::SharedValuesKey>()->set("selectedChannel", std::string("maloja"));
    ChannelsWindow window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.pane() != nullptr; }));
    QTest::mouseClick(window.removeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.deleteAlert() != nullptr; }));
    QTest::keyClick(window.deleteAlert(), Qt::Key_Escape);
    // Waiting for the state to drop the confirmation comes first, so the row is checked after the
    // dismissal has been handled and not before.
    ASSERT_TRUE(waitUntil([&] { return !window.state().deleteConfirmation; }));
    EXPECT_TRUE(row("maloja"));
}

// A change of one instance updates its row in place: the rows stay the same items.
TEST_F(ChannelsWindowTest, TheListUpdatesItsRowsInPlace) {
    registry.addInstance(ChannelType::maloja, "Maloja", {});
    registry.addInstance(ChannelType::files, "My exports", {});
    platform::dependency<platform::SharedValuesKey>()->set("selectedChannel", std::string("maloja"));
    ChannelsWindow window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.instanceList()->count() == 2 && window.pane() != nullptr; }));
    // A mark the window never sets shows a row that was kept, whatever the allocator reuses.
    constexpr int markRole = Qt::UserRole + 99;
    window.instanceList()->item(0)->setData(markRole, 1);
    window.instanceList()->item(1)->setData(markRole, 2);
    const auto maloja = [&] { return window.state().instances.front(); };
    ASSERT_EQ(maloja().channelType, ChannelType::maloja);
    // The starting value is remembered instead of assumed, so the test holds whichever way a new
    // instance starts.
    const bool wasEnabled = maloja().isEnabled;
    QCheckBox* enable = nullptr;
    for (auto* box : window.pane()->findChildren<QCheckBox*>()) {
        if (box->text() == "Enable Maloja scrobbling") enable = box;
    }
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->isChecked(), wasEnabled);
    enable->click();
    ASSERT_TRUE(waitUntil([&] { return maloja().isEnabled != wasEnabled; }));
    // An item created afresh would have no value under markRole, so finding 1 and 2 again proves
    // that both rows were updated and not replaced.
    EXPECT_EQ(window.instanceList()->item(0)->data(markRole), 1);
    EXPECT_EQ(window.instanceList()->item(1)->data(markRole), 2);
    EXPECT_EQ(window.instanceList()->currentRow(), 0);
}

TEST_F(ChannelsWindowTest, TheListeningSwitchDrivesRecognitionAndTheListShowsCustomNamesWithTheirType) {
    registry.addInstance(ChannelType::files, "My exports", {});
    ChannelsWindow window;
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.instanceList()->count() == 1; }));
    // A custom name takes the first line and the type's own label the second, so the user can
    // still tell what kind of channel it is.
    EXPECT_EQ(window.instanceList()->item(0)->text(), "My exports\nLocal Files");
    // No selection was stored for this test, and having an instance in the list is not enough to
    // open a pane.
    EXPECT_EQ(window.pane(), nullptr);
    QTest::mouseClick(window.listeningSwitch(), Qt::LeftButton);
    EXPECT_EQ(recognitionCalls, std::vector<std::string>{"start"});
    // The switch shows the service, not the click: the service did not start listening.
    EXPECT_FALSE(window.listeningSwitch()->isChecked());
}

} // namespace
} // namespace orvell
