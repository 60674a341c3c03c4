/*
 * Builds the settings page as a column of group boxes whose controls show and change stored
 * settings. Data flows both ways: a user's change is written to the defaults, and an observer on
 * the setting's key updates the control when the value changes elsewhere. The pickers listen to
 * activated, which Qt emits for the user's choices and not for changes made in code, so refilling
 * them stores nothing. Workflows come from a store that is asked to load on each show; launch at
 * login and the global shortcut come from clients instead of the defaults.
 */
#include "ui/settings/SettingsTab.h"

#include "core/channels/registry/ChannelRegistry.h"
#include "core/clients/LaunchAtLoginClient.h"
#include "core/events/AppEvents.h"
#include "core/events/RecognitionLabelVerbosity.h"
#include "core/features/menubar/GlobalShortcutClient.h"
#include "core/features/menubar/MenuBarFeature.h"
#include "core/features/settings/ClickActionChoices.h"
#include "core/features/settings/PublishDelayOptions.h"
#include "core/recognition/AudioInputDeviceEnumerator.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/events/EventBus.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"
#include "ui/settings/RecognitionCatalogSection.h"
#include "ui/shared/Hint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace orvell {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Makes an empty titled box with a vertical layout. The box has no parent yet and belongs to the
// tab once the constructor adds it to the tab's layout; the object name is a fixed identifier,
// independent of the translated title.
QGroupBox* section(const std::string& title, const char* objectName) {
    auto* box = new QGroupBox(qt(title));
    box->setObjectName(objectName);
    // Constructing the layout with the box installs it there and gives the box ownership, so the
    // pointer need not be kept.
    new QVBoxLayout(box);
    return box;
}

QVBoxLayout* layoutOf(QGroupBox* box) {
    // The cast is unchecked and holds only for boxes made by section(), which always installs a
    // QVBoxLayout.
    return static_cast<QVBoxLayout*>(box->layout());
}

// Fills `picker` with the click-action choices of the channels enabled now and selects the stored
// one; a stored choice that is not offered selects nothing and stays stored.
void fillClickActionPicker(QComboBox* picker, ClickActionPicker kind,
                           const platform::UserDefaults& defaults) {
    const auto isEnabled = platform::dependency<ChannelRegistryKey>().isEnabled;
    // Clearing and refilling moves the current index several times; the blocker hides those
    // intermediate changes from listeners until the stored choice is selected.
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const auto& choice : clickActionChoices(kind, isEnabled)) {
        // The entry for no action carries an invalid QVariant and the others the raw value of
        // their channel, so the stored value does not depend on the translated label.
        picker->addItem(qt(clickActionLabel(kind, choice)),
                        choice ? QVariant(qt(std::string(rawValue(*choice)))) : QVariant());
    }
    const auto selection = clickActionSelection(kind, defaults);
    // findData() returns -1 when the stored choice is not among the items, and setting the index
    // to -1 leaves the picker blank. This only changes what is shown, so the choice reappears when
    // its channel is enabled again.
    picker->setCurrentIndex(
        picker->findData(selection ? QVariant(qt(std::string(rawValue(*selection)))) : QVariant()));
}

// Selects the item whose data is `data` unless it is selected already, so that a picker that
// follows its setting does not write it back.
void selectData(QComboBox* picker, const QVariant& data) {
    // A value without an item gives -1, so the picker goes blank instead of showing a wrong
    // choice.
    const int index = picker->findData(data);
    if (picker->currentIndex() == index) return;
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(index);
}

// Stores the user's choice, turning the item's data back into a channel, or into no value for the
// entry without data. The picker is also the connection's context, so the connection ends with it,
// while the lambda's shared pointer keeps the defaults alive until then.
void connectClickActionPicker(QComboBox* picker, ClickActionPicker kind,
                              std::shared_ptr<platform::UserDefaults> defaults) {
    QObject::connect(picker, &QComboBox::activated, picker, [picker, kind, defaults](int index) {
        const auto data = picker->itemData(index);
        selectClickAction(kind, *defaults,
                          data.isValid() ? fromRawValue<ChannelType>(data.toString().toStdString())
                                         : std::nullopt);
    });
}

} // namespace

// Takes the defaults first, because the sections read their settings while they are built. The
// observers at the end come after the sections, because their callbacks use the pickers and the
// workflow row that generalSection() and widgetsSection() create.
SettingsTab::SettingsTab(QWidget* parent)
    : QWidget(parent), defaults_(platform::dependency<platform::UserDefaultsKey>()) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(generalSection());
    layout->addWidget(startupSection());
    layout->addWidget(widgetsSection());
    layout->addWidget(recognitionSection());
    layout->addWidget(new RecognitionCatalogSection(this));
    layout->addWidget(timingSection());
    layout->addWidget(shazamImportsSection());
    layout->addWidget(keyboardShortcutsSection());
    layout->addWidget(menuBarLabelSection());
    layout->addStretch();
    workflowsObservation_ = workflows_.observe([this] { renderWorkflowRow(); });
    // A channel enabled or disabled elsewhere adds or removes its click actions at once.
    channelChanges_ = platform::EventBus::shared().observe(
        AppEvents::channelConfigurationChanged(), platform::Delivery::mainQueue,
        [this](const platform::Event&) { renderClickActionPickers(); });
    // Both click actions are redrawn together whichever key changed. The workflow's key needs only
    // the workflow row, whose list has the stored name to select.
    follow(SettingsKeys::notificationClickAction.key, [this] { renderClickActionPickers(); });
    follow(SettingsKeys::widgetClickAction.key, [this] { renderClickActionPickers(); });
    follow(SettingsKeys::notificationClickWorkflow.key, [this] { renderWorkflowRow(); });
}

// Runs `render` whenever the setting under `key` changes. The new value is not passed on, so each
// callback reads the setting itself and shows what is stored when it runs. The observation is kept
// in observations_ for the life of the tab, since the callbacks hold plain pointers to its
// widgets.
void SettingsTab::follow(std::string_view key, std::function<void()> render) {
    observations_.push_back(
        defaults_->observe(std::string(key), [render = std::move(render)](const auto&) { render(); }));
}

// Refills both pickers, since the channels enabled now decide which actions they offer. The
// notification options follow, because the selected action decides whether the workflow row shows.
void SettingsTab::renderClickActionPickers() {
    fillClickActionPicker(notificationClickPicker_, ClickActionPicker::notification, *defaults_);
    fillClickActionPicker(widgetClickPicker_, ClickActionPicker::widget, *defaults_);
    renderNotificationOptions();
}

SettingsTab::~SettingsTab() = default;

void SettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asks for the list on each show, so workflows added or removed while the tab was hidden are
    // picked up.
    workflows_.send(WorkflowListFeature::LoadRequested{});
}

// Makes a check box bound to a boolean setting in both directions. Toggling the box writes the
// setting, and a change of the setting from elsewhere moves the box. The caller must put the
// returned box into a layout, which gives it a parent.
QCheckBox* SettingsTab::toggle(const char* objectName, const std::string& title,
                               const Setting<bool>& setting) {
    auto* box = new QCheckBox(qt(title));
    box->setObjectName(objectName);
    box->setChecked(setting.read(*defaults_));
    connect(box, &QCheckBox::toggled, box,
            [defaults = defaults_, setting](bool isChecked) { setting.write(*defaults, isChecked); });
    follow(setting.key, [box, setting, defaults = defaults_] {
        const bool isOn = setting.read(*defaults);
        // setChecked() emits toggled, which writes the same value back once; by then box and
        // setting agree, so the comparison ends the exchange. The signal is left unblocked on
        // purpose of use: other listeners, such as the one that shows the notification options,
        // learn of outside changes through it.
        if (box->isChecked() != isOn) box->setChecked(isOn);
    });
    return box;
}

QGroupBox* SettingsTab::generalSection() {
    auto* box = section(platform::localized("settings.general.section", "General", "Section header"),
                        "generalSection");
    auto* notifications =
        toggle("trackNotificationsToggle",
               platform::localized("settings.general.trackNotifications.toggle",
                                   "Show notification when a track is recognized", "Toggle"),
               SettingsKeys::showTrackNotifications);
    layoutOf(box)->addWidget(notifications);

    notificationOptions_ = new QWidget;
    auto* options = new QFormLayout(notificationOptions_);
    options->setContentsMargins(20, 0, 0, 0);
    notificationClickPicker_ = new QComboBox;
    notificationClickPicker_->setObjectName("notificationClickPicker");
    fillClickActionPicker(notificationClickPicker_, ClickActionPicker::notification, *defaults_);
    connectClickActionPicker(notificationClickPicker_, ClickActionPicker::notification, defaults_);
    // Connected after connectClickActionPicker(), because Qt runs slots in the order they were
    // connected: the choice is stored first, and renderNotificationOptions() then reads the new
    // one.
    connect(notificationClickPicker_, &QComboBox::activated, this, [this] { renderNotificationOptions(); });
    options->addRow(qt(platform::localized("settings.general.notificationClick.actionPicker", "When clicked",
                                           "Label of the notification click-action picker")),
                    notificationClickPicker_);

    workflowRow_ = new QStackedWidget;
    workflowRow_->setObjectName("workflowRow");
    workflowPicker_ = new QComboBox;
    workflowPicker_->setObjectName("workflowPicker");
    // Stores the item's data and not its label, so choosing "None" stores an empty name whatever
    // the language.
    connect(workflowPicker_, &QComboBox::activated, this, [this](int index) {
        SettingsKeys::notificationClickWorkflow.write(
            *defaults_, workflowPicker_->itemData(index).toString().toStdString());
    });
    auto* picker = new QWidget;
    auto* pickerLayout = new QFormLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addRow(qt(platform::localized("settings.general.notificationClick.workflow.picker",
                                                "Workflow", "Label of the workflow picker")),
                         workflowPicker_);
    auto* loading = new QProgressBar;
    // Equal limits make the bar a busy indicator, since the load reports no progress.
    loading->setRange(0, 0);
    loading->setMaximumWidth(120);
    auto* failed = new QWidget;
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    workflowError_ = new QLabel;
    workflowError_->setObjectName("workflowError");
    // The message comes from the load, so it is shown as plain text and characters such as "<" are
    // not taken as markup.
    workflowError_->setTextFormat(Qt::PlainText);
    workflowError_->setWordWrap(true);
    auto* retry = new QPushButton(
        qt(platform::localized("settings.general.notificationClick.workflow.retry", "Retry", "Button")));
    retry->setObjectName("workflowRetry");
    // Sends the same request as showing the tab does; the observer on the store then switches the
    // page.
    connect(retry, &QPushButton::clicked, this,
            [this] { workflows_.send(WorkflowListFeature::LoadRequested{}); });
    failedLayout->addWidget(workflowError_);
    failedLayout->addWidget(retry, 0, Qt::AlignLeft);
    // The order fixes the page numbers that renderWorkflowRow() uses: 0 for the picker, 1 for the
    // busy bar, 2 for the error. A page inserted between them would shift those numbers.
    workflowRow_->addWidget(picker);
    workflowRow_->addWidget(loading);
    workflowRow_->addWidget(failed);
    options->addRow(workflowRow_);
    layoutOf(box)->addWidget(notificationOptions_);
    // toggle() connected its write first, so the setting already holds the new value when this
    // slot reads it.
    connect(notifications, &QCheckBox::toggled, this, [this] { renderNotificationOptions(); });

    layoutOf(box)->addWidget(toggle(
        "hintsToggle",
        platform::localized("settings.general.hints.toggle", "Show hints throughout the app", "Toggle"),
        SettingsKeys::showHints));
    layoutOf(box)->addWidget(new Hint(platform::localized(
        "settings.general.hints.explanation",
        "Hints are the explanatory sections with the info icon to the left. Like this one!",
        "Example hint")));
    // These calls need the widgets above to exist and to have parents. Showing a widget that has
    // no parent would open it as a window of its own, so they come after the layouts have taken
    // the options and the workflow row.
    renderWorkflowRow();
    renderNotificationOptions();
    return box;
}

// Decides visibility from the stored settings and not from the widgets, so it must run after a
// change has been written. The workflow row sits inside the options, so turning notifications off
// hides it even when the shortcuts action is selected.
void SettingsTab::renderNotificationOptions() {
    notificationOptions_->setVisible(SettingsKeys::showTrackNotifications.read(*defaults_));
    // With no action selected the comparison is false, and the row is hidden.
    workflowRow_->setVisible(clickActionSelection(ClickActionPicker::notification, *defaults_) ==
                             ChannelType::shortcuts);
}

// Picks one page from the store's state. Loading is checked first, so a retry shows the busy bar
// even if an earlier error is still in the state; an error comes next, and only then is the list
// rebuilt.
void SettingsTab::renderWorkflowRow() {
    const auto& state = workflows_.state();
    if (state.isLoadingWorkflows) {
        workflowRow_->setCurrentIndex(1);
        return;
    }
    if (state.workflowLoadError) {
        workflowError_->setText("⚠ " + qt(*state.workflowLoadError));
        workflowRow_->setCurrentIndex(2);
        return;
    }
    // Rebuilds the list from scratch. With the workflows "Focus" and "Party", "None" gets index 0,
    // "Focus" 1 and "Party" 2, so a stored "Party" selects 2. Adding the first item to an empty
    // picker makes it current, so the selection has to follow the filling.
    workflowPicker_->clear();
    workflowPicker_->addItem(
        qt(platform::localized("settings.general.notificationClick.workflow.none", "None", "No workflow")),
        QString());
    for (const auto& name : state.availableWorkflows)
        workflowPicker_->addItem(qt(name), qt(name));
    // A stored workflow that is no longer in the list selects nothing, rather than "None", and
    // remains stored until the user picks another.
    selectData(workflowPicker_, qt(SettingsKeys::notificationClickWorkflow.read(*defaults_)));
    workflowRow_->setCurrentIndex(0);
}

// Launch at login is held by the desktop and goes through a client, so its box cannot use
// toggle(). The other two boxes are ordinary settings.
QGroupBox* SettingsTab::startupSection() {
    auto* box = section(platform::localized("settings.startup.section", "Startup", "Section header"),
                        "startupSection");
    auto* login = new QCheckBox(qt(platform::localized("settings.startup.login %@", "Start {} at login",
                                                       "Toggle; the argument is the application's name",
                                                       plintha::AppDetails::name())));
    login->setObjectName("launchAtLoginToggle");
    const auto launchAtLogin = platform::dependency<LaunchAtLoginClientKey>();
    login->setChecked(launchAtLogin.isEnabled());
    connect(login, &QCheckBox::toggled, login, [login, launchAtLogin](bool isChecked) {
        // A failed change is logged and goes no further, so the exception does not leave the slot
        // and the lines below still correct the box.
        try {
            launchAtLogin.setEnabled(isChecked);
        } catch (const std::exception& error) {
            plintha::logError("Settings", error, "Cannot change launch at login");
        }
        // The box shows what the desktop now holds, whether or not the change went through.
        const QSignalBlocker blocker(login);
        login->setChecked(launchAtLogin.isEnabled());
    });
    layoutOf(box)->addWidget(login);
    layoutOf(box)->addWidget(toggle("historyOnLaunchToggle",
                                    platform::localized("settings.startup.historyOnLaunch",
                                                        "Show History window on app launch", "Toggle"),
                                    SettingsKeys::showHistoryOnAppLaunch));
    layoutOf(box)->addWidget(
        toggle("recognizeOnLaunchToggle",
               platform::localized("settings.startup.recognizeOnLaunch",
                                   "Auto-start recognizing music on app launch", "Toggle"),
               SettingsKeys::startListeningOnLaunch));
    return box;
}

QGroupBox* SettingsTab::widgetsSection() {
    auto* box = section(platform::localized("settings.widgets.section", "Widgets", "Section header"),
                        "widgetsSection");
    auto* picker = new QComboBox;
    picker->setObjectName("widgetClickPicker");
    // Kept as a member so that renderClickActionPickers() can refill it when channels or the
    // stored action change.
    widgetClickPicker_ = picker;
    fillClickActionPicker(picker, ClickActionPicker::widget, *defaults_);
    connectClickActionPicker(picker, ClickActionPicker::widget, defaults_);
    auto* form = new QFormLayout;
    form->addRow(qt(platform::localized("settings.widgets.clickAction.picker",
                                        "When the \"Now Playing\" widget is clicked",
                                        "Label of the widget click-action picker")),
                 picker);
    layoutOf(box)->addLayout(form);
    layoutOf(box)->addWidget(new Hint(platform::localized(
        "settings.widgets.clickAction.hint",
        "When the selected service doesn't know the track, clicking the widget will do nothing.", "Hint")));
    return box;
}

// Stores the device's name, while the user sees its description. The available inputs are read
// once, as the section is built.
QGroupBox* SettingsTab::recognitionSection() {
    auto* box = section(platform::localized("settings.recognition.section", "Recognition", "Section header"),
                        "recognitionSection");
    auto* input = new QComboBox;
    input->setObjectName("inputDevicePicker");
    input->addItem(qt(platform::localized("settings.recognition.input.automatic", "Automatic",
                                          "Input choice: the default input, avoiding Bluetooth headsets")),
                   QString());
    for (const auto& device : platform::dependency<AudioInputDeviceEnumeratorKey>().currentInputs().devices) {
        // A device without a description is listed under its name, so no entry is blank for lack
        // of one.
        input->addItem(qt(device.description.empty() ? device.name : device.description), qt(device.name));
    }
    // A chosen input that is not plugged in stays chosen and shows no choice until it is back.
    input->setCurrentIndex(input->findData(qt(SettingsKeys::inputDeviceName.read(*defaults_))));
    // Selects through selectData(), so a change made elsewhere moves the picker without being
    // written again.
    follow(SettingsKeys::inputDeviceName.key, [input, defaults = defaults_] {
        selectData(input, qt(SettingsKeys::inputDeviceName.read(*defaults)));
    });
    connect(input, &QComboBox::activated, input, [input, defaults = defaults_](int index) {
        SettingsKeys::inputDeviceName.write(*defaults, input->itemData(index).toString().toStdString());
    });
    auto* form = new QFormLayout;
    form->addRow(
        qt(platform::localized("settings.recognition.input.picker", "Input device:", "Picker label")), input);
    layoutOf(box)->addLayout(form);
    auto* multiStep = toggle(
        "multiStepToggle",
        platform::localized("settings.recognition.multiStep.toggle", "Multi-step recognition mode", "Toggle"),
        SettingsKeys::multiStepRecognitionEnabled);
    multiStep->setToolTip(
        qt(platform::localized("settings.recognition.multiStep.help",
                               "Require several consecutive matches before a track is saved", "Tooltip")));
    layoutOf(box)->addWidget(multiStep);
    layoutOf(box)->addWidget(new Hint(platform::localized(
        "settings.recognition.multiStep.hint",
        "When on, a track has to be matched several times in a row before it's saved. That filters out false "
        "matches from DJ sets or layered music, but each track takes a bit longer to confirm. Off (the "
        "default) "
        "saves on the first solid match, which is faster and fine for most listening.",
        "Hint")));
    return box;
}

QGroupBox* SettingsTab::timingSection() {
    auto* box =
        section(platform::localized("settings.timing.section", "Timing", "Section header"), "timingSection");
    auto* picker = new QComboBox;
    picker->setObjectName("publishDelayPicker");
    picker->setToolTip(
        qt(platform::localized("settings.timing.publishDelay.help",
                               "Wait this long before sending to channels (veto window)", "Tooltip")));
    // Each item carries its delay in seconds as data, and the title is only for display.
    for (const auto& option : publishDelayOptions)
        picker->addItem(qt(publishDelayTitle(option)), option.seconds);
    // A stored delay that is not among the options gives -1: the picker is blank and the setting
    // keeps its value until the user chooses.
    picker->setCurrentIndex(picker->findData(SettingsKeys::publishDelay.read(*defaults_)));
    follow(SettingsKeys::publishDelay.key, [picker, defaults = defaults_] {
        selectData(picker, SettingsKeys::publishDelay.read(*defaults));
    });
    connect(picker, &QComboBox::activated, picker, [picker, defaults = defaults_](int index) {
        SettingsKeys::publishDelay.write(*defaults, picker->itemData(index).toDouble());
    });
    auto* form = new QFormLayout;
    form->addRow(
        qt(platform::localized("settings.timing.publishDelay.picker", "Publish delay:", "Picker label")),
        picker);
    layoutOf(box)->addLayout(form);
    layoutOf(box)->addWidget(
        new Hint(platform::localized("settings.timing.publishDelay.hint",
                                     "You can delete recognized tracks within this window to prevent them "
                                     "from being published to your channels.",
                                     "Hint")));
    return box;
}

QGroupBox* SettingsTab::shazamImportsSection() {
    auto* box =
        section(platform::localized("settings.shazamImports.section", "Shazam Imports", "Section header"),
                "shazamImportsSection");
    // Both boxes only store their settings; nothing in this section imports or scrobbles.
    layoutOf(box)->addWidget(toggle(
        "scrobbleImportedToggle",
        platform::localized("settings.shazamImports.scrobble.toggle", "Scrobble imported tracks", "Toggle"),
        SettingsKeys::scrobbleImportedTracks));
    layoutOf(box)->addWidget(toggle("mirrorShazamToggle",
                                    platform::localized("settings.shazamImports.mirror.toggle",
                                                        "Mirror new Shazam entries automatically", "Toggle"),
                                    SettingsKeys::mirrorNewShazamEntries));
    layoutOf(box)->addWidget(
        new Hint(platform::localized("settings.shazamImports.hint",
                                     "Listens imported from your Shazam library are never posted to "
                                     "now-playing channels (Mastodon, Bluesky, …). "
                                     "Scrobbling sends them to your scrobble channels.",
                                     "Hint")));
    return box;
}

QGroupBox* SettingsTab::keyboardShortcutsSection() {
    auto* box = section(
        platform::localized("settings.keyboardShortcuts.section", "Keyboard Shortcuts", "Section header"),
        "keyboardShortcutsSection");
    const auto shortcuts = platform::dependency<GlobalShortcutClientKey>();
    // The client's isAvailable is itself a function that may be unset. An unset one counts as
    // unavailable, and testing it first avoids calling an empty function.
    if (!shortcuts.isAvailable || !shortcuts.isAvailable()) {
        auto* unavailable = new QLabel(qt(platform::localized(
            "settings.keyboardShortcuts.unavailable",
            "Global keyboard shortcuts are unavailable on this desktop: it offers no shortcut portal.",
            "Shown in place of the Recognize Now shortcut where the desktop cannot register global "
            "shortcuts")));
        unavailable->setObjectName("shortcutsUnavailable");
        unavailable->setWordWrap(true);
        layoutOf(box)->addWidget(unavailable);
        // Returning here leaves the shortcut unobserved, since there is no label to keep up to
        // date.
        return box;
    }
    // The desktop records the keys, asking the user when the application registers the shortcut;
    // this shows what it recorded.
    auto* trigger = new QLabel;
    trigger->setObjectName("recognizeNowShortcut");
    // Names of keys may contain angle brackets, which automatic detection could take for markup.
    trigger->setTextFormat(Qt::PlainText);
    trigger->setToolTip(qt(platform::localized(
        "settings.keyboardShortcuts.recognizeNow.help",
        "Trigger a single music recognition attempt from anywhere, even when the app is in the background.",
        "Tooltip")));
    // Captures the label's pointer and the client by value, because the observer keeps calling
    // this after the function has returned. It asks the client for the keys anew on each call and
    // falls back to a hint when none are recorded.
    const auto render = [trigger, shortcuts] {
        const auto keys = shortcuts.shortcut(MenuBarFeature::recognizeNowShortcutName);
        trigger->setText(keys ? qt(*keys)
                              : qt(platform::localized("settings.keyboardShortcuts.none",
                                                       "None: set it in your desktop's shortcut settings",
                                                       "Shown when no keys are recorded for the shortcut")));
    };
    render();
    // The handle is kept in a member, so the observation lasts beyond this function.
    shortcutObservation_ = shortcuts.observe(render);
    auto* form = new QFormLayout;
    form->addRow(
        qt(platform::localized("settings.keyboardShortcuts.recognizeNow", "Recognize now:", "Label")),
        trigger);
    layoutOf(box)->addLayout(form);
    return box;
}

// Makes a picker of three levels bound to a string setting in both directions. The items carry the
// enumeration's raw values, so the stored text stays the same in each language; a stored text that
// matches none of them leaves the picker blank. The form that receives the picker gives it a
// parent.
QComboBox* SettingsTab::verbosityPicker(const char* objectName, const Setting<std::string>& setting) {
    auto* picker = new QComboBox;
    picker->setObjectName(objectName);
    picker->addItem(qt(platform::localized("settings.menuBarLabel.option.hidden", "Hidden", "Option")),
                    qt(std::string(rawValue(RecognitionLabelVerbosity::off))));
    picker->addItem(
        qt(platform::localized("settings.menuBarLabel.option.short", "Short (S, 1, 2, 3)", "Option")),
        qt(std::string(rawValue(RecognitionLabelVerbosity::shorthand))));
    picker->addItem(qt(platform::localized("settings.menuBarLabel.option.full", "Full", "Option")),
                    qt(std::string(rawValue(RecognitionLabelVerbosity::full))));
    picker->setCurrentIndex(picker->findData(qt(setting.read(*defaults_))));
    follow(setting.key,
           [picker, setting, defaults = defaults_] { selectData(picker, qt(setting.read(*defaults))); });
    connect(picker, &QComboBox::activated, picker, [picker, setting, defaults = defaults_](int index) {
        setting.write(*defaults, picker->itemData(index).toString().toStdString());
    });
    return picker;
}

QGroupBox* SettingsTab::menuBarLabelSection() {
    auto* box =
        section(platform::localized("settings.menuBarLabel.section", "Menu Bar Label", "Section header"),
                "menuBarLabelSection");
    auto* form = new QFormLayout;
    // Automatic and manual recognition each have a setting of their own, so changing one picker
    // leaves the other alone.
    form->addRow(qt(platform::localized("settings.menuBarLabel.automatic.picker",
                                        "During automatic recognition:", "Picker label")),
                 verbosityPicker("autoLoopVerbosityPicker", SettingsKeys::autoLoopLabelVerbosity));
    form->addRow(qt(platform::localized("settings.menuBarLabel.manual.picker",
                                        "During manual recognition:", "Picker label")),
                 verbosityPicker("oneShotVerbosityPicker", SettingsKeys::oneShotLabelVerbosity));
    layoutOf(box)->addLayout(form);
    auto* explanation =
        new QLabel(qt(platform::localized("settings.menuBarLabel.hint",
                                          "The menu bar icon can show a short status while recognizing a "
                                          "track. Labels may make the icon slightly wider.",
                                          "Always shown below the pickers")));
    explanation->setWordWrap(true);
    auto palette = explanation->palette();
    // A label draws its text in the WindowText colour; giving that role the placeholder colour
    // dims the explanation beside the controls above.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    explanation->setPalette(palette);
    layoutOf(box)->addWidget(explanation);
    return box;
}

} // namespace orvell
