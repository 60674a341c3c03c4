/*
 * Wires release notes and self-updating into the program, and hands the rest of it small clients
 * and a widget instead of the controller itself. The constructor turns the build settings and the
 * notes found on disk into a configuration, an updater service that may be null, and a controller.
 * Menu status, commands and the update center go through that controller, and its events come back
 * over the main queue to open the notes window. Callbacks hold the controller weakly, so a late
 * one finds it gone and does nothing. didFinishLaunching must run for the controller to start and
 * for its events to be heard.
 */
#include "apps/orvell/AppUpdates.h"

#include "ui/settings/WindowPresence.h"
#include "ui/updates/ReleaseNotesButton.h"
#include "ui/updates/UpdateCenterView.h"

#include "core/clients/OpenURLClient.h"
#include "core/updates/SparkleUpdateService.h"
#include "core/updates/StandardSparkleUpdaterDriver.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/SystemClock.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/l10n/Localized.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/Log.h"

#include <QApplication>

#include <sys/utsname.h>

#include <chrono>
#include <cmath>

namespace orvell {
namespace {

constexpr std::string_view category = "Updates";

// Build settings: the appcast's address (empty: no update checks) and the build's track.
constexpr std::string_view updateFeedURL = ORVELL_UPDATE_FEED_URL;
constexpr std::string_view distributionTrack = ORVELL_DISTRIBUTION_TRACK;
constexpr auto checkInterval = std::chrono::hours(24);
// The updater's own setting: the time of the last check, in seconds since 1970.
constexpr std::string_view lastCheckTimeKey = "SULastCheckTime";

// A track name that is neither "beta" nor "development", including a misspelt one, counts as
// production.
DistributionTrack track() {
    if (distributionTrack == "beta") return DistributionTrack::beta;
    if (distributionTrack == "development") return DistributionTrack::development;
    return DistributionTrack::production;
}

// Yields an empty string when uname fails, so callers get no error to handle.
std::string kernelRelease() {
    utsname name{};
    return uname(&name) == 0 ? name.release : "";
}

// Returns the first folder's match in the order of resourceFolders. The error_code overload makes
// a missing or unreadable folder count as "not here" instead of throwing, so the search moves on
// to the next one.
std::optional<std::filesystem::path> changelogResourceURL(bool isBeta) {
    const auto file = isBeta ? "Changelog-Beta.md" : "Changelog-Production.md";
    for (const auto& folder : AppUpdates::resourceFolders()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / file, error)) return folder / file;
    }
    return std::nullopt;
}

std::string changelogTitle(bool isBeta) {
    return isBeta ? platform::localized("changelog.title.beta", "What's New in Beta",
                                        "Title of the beta release notes.")
                  : platform::localized("changelog.title.production", "What's New",
                                        "Title of the release notes.");
}

// Only the beta track gets the beta notes and title; a development build shows the production
// ones. The document path stays empty when no notes file was found, which currentChecksum allows
// for.
TollvaneConfiguration configuration() {
    const bool isBeta = track() == DistributionTrack::beta;
    return TollvaneConfiguration{
        .app = {plintha::AppDetails::name(), plintha::AppDetails::idString(), plintha::AppDetails::version(),
                plintha::AppDetails::build()},
        .distribution = track(),
        .presentation = ApplicationPresentationStyle::menuBar,
        .changelog =
            ChangelogConfiguration{changelogResourceURL(isBeta),
                                   OrvellLegacyChangelogSource::currentNotesIdentifier,
                                   changelogTitle(isBeta), "https://tavrin.co/orvell/changes", false},
    };
}

// The updater only ever fetches its feed over HTTPS; any other address leaves updates off.
std::shared_ptr<UpdateService> updateService(UpdaterWindow& window,
                                             const std::shared_ptr<platform::UserDefaults>& settings) {
    // A null result means updates are off: the constructor reads it as such and starts from the
    // disabled state. An empty address does this silently, while a wrong scheme also leaves a
    // warning in the log.
    if (updateFeedURL.empty()) return nullptr;
    if (!updateFeedURL.starts_with("https://")) {
        plintha::logWarning(category,
                            "The update feed address is not an https address; update checks are off");
        return nullptr;
    }
    // The settings pointer is copied into the two time callbacks, so they keep the settings alive
    // themselves. The client that opens links is looked up at each call, not now, so it is
    // whichever one is in force when a link is opened.
    return std::make_shared<SparkleUpdateService>(
        plintha::AppDetails::build(), std::set<std::string>{},
        [] { return std::chrono::system_clock::now(); },
        StandardSparkleUpdaterDriver::factory(
            {.feedURL = std::string(updateFeedURL),
             .host = {plintha::AppDetails::build(), kernelRelease()},
             .checkInterval = checkInterval,
             .lastCheckTime = [settings]() -> std::optional<platform::Date> {
                 // The comparison is negated on purpose: NaN compares false with everything, so
                 // !(abs(x) < 9e9) rejects it along with infinities and large values, where abs(x)
                 // >= 9e9 would let it through to the cast.
                 const auto seconds = settings->doubleValue(lastCheckTimeKey);
                 // Beyond about 9e9 s a time does not fit the clock's range; such a value is no
                 // check on record.
                 if (!seconds || !(std::abs(*seconds) < 9e9)) return std::nullopt;
                 // The cast cuts off whatever is finer than the clock's tick.
                 return platform::Date{} + std::chrono::duration_cast<platform::Date::duration>(
                                               std::chrono::duration<double>(*seconds));
             },
             .recordCheckTime =
                 [settings](platform::Date time) {
                     // Written as fractional seconds since 1970, the same unit the reader above
                     // expects; the two must change together.
                     settings->set(lastCheckTimeKey,
                                   std::chrono::duration<double>(time.time_since_epoch()).count());
                 }},
            std::make_shared<platform::CurlHttpClient>(), std::make_shared<platform::SystemClock>(), window,
            [](const std::string& url) { platform::dependency<OpenURLClientKey>().open(url); }));
}

// Gives nothing both when there is no notes file and when loading it raises
// ChangelogDocumentError, so bad notes don't stop the launch. Other exceptions pass through to the
// constructor.
std::optional<std::string> currentChecksum(const TollvaneConfiguration& configuration) {
    const auto& changelog = configuration.changelog;
    if (!changelog || !changelog->documentURL) return std::nullopt;
    try {
        return ChangelogDocument::load(*changelog->documentURL, changelog->version, changelog->title)
            .checksum;
    } catch (const ChangelogDocumentError&) {
        return std::nullopt;
    }
}

} // namespace

// The installed layout comes first, then the program's own folder: for a program in /usr/bin that
// is /usr/bin/../share/orvell, then /usr/bin. Qt needs the application object to exist before it
// can tell the program's folder.
std::vector<std::filesystem::path> AppUpdates::resourceFolders() {
    const std::filesystem::path program = QCoreApplication::applicationDirPath().toStdString();
    return {program / ".." / "share" / "orvell", program};
}

AppUpdates::AppUpdates(std::shared_ptr<platform::UserDefaults> settings)
    : updaterWindow_(QString::fromStdString(plintha::AppDetails::name()),
                     QString::fromStdString(plintha::AppDetails::version())) {
    const auto config = configuration();
    auto service = updateService(updaterWindow_, settings);
    auto state = TollvaneState::initial();
    // Has to be decided here, before the service is moved into the controller below and the
    // pointer is left null in either case.
    if (!service) state.updates = UpdateAvailability::disabled();
    auto legacy = std::make_shared<OrvellLegacyChangelogSource>(
        settings, OrvellLegacyChangelogSource::currentNotesIdentifier, currentChecksum(config));
    controller_ = std::make_shared<TollvaneController>(
        config, state, std::move(service),
        std::make_shared<UserDefaultsChangelogStore>(settings, UserDefaultsChangelogStore::defaultKey),
        std::move(legacy), AccessDiagnostics::none());
    changelogWindow_ = std::make_unique<TollvaneChangelogWindowController>(
        controller_, QApplication::windowIcon(), [] { WindowPresence::appeared("isChangelogWindowVisible"); },
        [] { WindowPresence::disappeared("isChangelogWindowVisible"); });
}

AppUpdates::~AppUpdates() = default;

// The status is computed afresh at each call, and observe tells the caller when to ask again. Both
// commands are posted to the main queue, so they return before anything has happened, and the
// controller is looked up again when the job runs.
TollvaneControllerClient AppUpdates::client() {
    const std::weak_ptr<TollvaneController> weak = controller_;
    return {
        .updateStatus = [weak]() -> MenuBarUpdateStatus {
            const auto controller = weak.lock();
            // With the controller gone the caller gets a default status, not an error.
            if (!controller) return {};
            const auto& updates = controller->state().updates;
            MenuBarUpdateStatus status;
            // The order sets the precedence: a known release is offered even if a new check is
            // running. With no release, checking shows before failed, and otherwise the kind keeps
            // its default.
            if (const auto* release = updates.release())
                status = MenuBarUpdateStatus::installable(release->displayVersion);
            else if (updates.isChecking())
                status.kind = MenuBarUpdateStatus::Kind::checking;
            else if (std::holds_alternative<UpdateAvailability::Failed>(updates.value))
                status.kind = MenuBarUpdateStatus::Kind::failed;
            // Independent of the update state: notes can be offered in a build whose update checks
            // are disabled.
            status.hasReleaseNotes = controller->changelogDocument().has_value();
            status.canCheck = !std::holds_alternative<UpdateAvailability::Disabled>(updates.value);
            return status;
        },
        .observe =
            [weak](platform::StoreObservation::Callback changed) {
                const auto controller = weak.lock();
                return controller ? controller->observe(std::move(changed)) : platform::StoreObservation{};
            },
        .checkForUpdates =
            [weak] {
                platform::MainQueue::shared().post([weak] {
                    if (const auto controller = weak.lock()) controller->checkForUpdates();
                });
            },
        .showReleaseNotes =
            [this, weak] {
                platform::MainQueue::shared().post([this, weak] {
                    if (weak.lock()) changelogWindow_->show();
                });
            },
    };
}

// Here the actions run directly instead of through the main queue. Those that show the notes
// capture this object plainly, so the widget must not be used after it is destroyed.
QWidget* AppUpdates::makeUpdateCenter(QWidget* parent) {
    const std::weak_ptr<TollvaneController> weak = controller_;
    TollvaneUIConfiguration configuration{
        .appName = QString::fromStdString(plintha::AppDetails::name()),
        .appIcon = QApplication::windowIcon(),
        .actions = {.showUpdate =
                        [weak] {
                            if (const auto controller = weak.lock()) controller->checkForUpdates();
                        },
                    .showChangelog = [this] { changelogWindow_->show(); }},
    };
    auto* view = UpdateCenterView::following(controller_, std::move(configuration), parent);
    view->addActionBelow(new ReleaseNotesButton(
        controller_, [this] { changelogWindow_->show(); }, view));
    return view;
}

void AppUpdates::didFinishLaunching(bool isHidden) {
    // Subscribing comes before start, so that events raised while starting find a listener. The
    // callback itself just posts a job; the events are taken from the queue later, in
    // handleEvents.
    events_ = controller_->events();
    // The controller lives and dies with this object: a job that finds it gone finds this gone.
    events_->onEvent([this, weak = std::weak_ptr(controller_)] {
        platform::MainQueue::shared().post([this, weak] {
            if (weak.lock()) handleEvents();
        });
    });
    // A hidden launch is reported as background automation, any other as started by the user.
    controller_->start(isHidden ? LaunchContext::backgroundAutomation : LaunchContext::userInitiated);
    controller_->markLaunchPresentationReady();
}

// Empties the queue on each run. If three events arrive before the first job runs, that job takes
// all three and the other two jobs find nothing. Events other than new release notes are taken and
// dropped.
void AppUpdates::handleEvents() {
    while (const auto event = events_->next()) {
        // There is no Dock on Linux: a found update is announced by the menu bar's install item
        // and the updater's window comes to the front by itself.
        if (std::holds_alternative<TollvaneEvent::ChangelogBecameAvailable>(event->value))
            changelogWindow_->show();
    }
}

} // namespace orvell
