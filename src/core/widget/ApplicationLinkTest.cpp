/*
 * Checks which ways ApplicationLink tries for one link, in what order, and what the user and the
 * log are told afterwards. Each case describes a desktop; tryOn builds a link whose callbacks
 * answer from that description and write down their calls. The test then compares the outcome, the
 * calls, the message titles and the log entries with those of the case.
 */
#include "core/widget/ApplicationLink.h"

#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using Outcome = ApplicationLink::Outcome;

// Which ways work on the desktop of one case.
struct Desktop {
    bool isRunning = false;
    bool isInstalledBeside = false;
    // Nothing and an empty string are separate cases, and both must end the trial before xdg-open
    // is called.
    std::optional<std::string> handler{};
    bool canOpen = true;
};

struct Trial {
    Outcome outcome;
    // Calls in the order they came, each but "query" with the link it was given, so a changed
    // order, a repeated call or an altered link fails the comparison.
    std::vector<std::string> tried;
    std::vector<std::string> told;
};

Trial tryOn(const Desktop& desktop) {
    Trial trial{};
    // The callbacks capture `trial` and `desktop` by reference; `link` is declared after `trial`
    // and goes away before it.
    const ApplicationLink link({
        .handToRunningApplication =
            [&](const std::string& url) {
                trial.tried.push_back("socket " + url);
                return desktop.isRunning;
            },
        .startInstalledApplication =
            [&](const std::string& url) {
                trial.tried.push_back("program " + url);
                return desktop.isInstalledBeside;
            },
        .registeredHandler =
            [&] {
                trial.tried.emplace_back("query");
                return desktop.handler;
            },
        .openWithDesktop =
            [&](const std::string& url) {
                trial.tried.push_back("xdg-open " + url);
                return desktop.canOpen;
            },
        .tellUser = [&](const std::string& title, const std::string&) { trial.told.push_back(title); },
    });
    trial.outcome = link.open("orvell://widget/open?trackID=1");
    return trial;
}

TEST(ApplicationLinkTest, TriesEachWayInOrderOnlyUntilOneTakesTheLink) {
    const std::string url = "orvell://widget/open?trackID=1";
    const struct {
        const char* name;
        Desktop desktop;
        Outcome outcome;
        std::vector<std::string> tried;
    } cases[] = {
        {"running",
         {.isRunning = true, .isInstalledBeside = true, .handler = "a.desktop"},
         Outcome::handedOver,
         {"socket " + url}},
        {"installed beside",
         {.isInstalledBeside = true, .handler = "a.desktop"},
         Outcome::started,
         {"socket " + url, "program " + url}},
        {"registered",
         {.handler = "co.tavrin.Orvell.desktop"},
         Outcome::openedByDesktop,
         {"socket " + url, "program " + url, "query", "xdg-open " + url}},
        // xdg-open would start and fail where nobody sees it.
        {"not registered", {}, Outcome::failed, {"socket " + url, "program " + url, "query"}},
        {"an empty answer", {.handler = ""}, Outcome::failed, {"socket " + url, "program " + url, "query"}},
        {"no opener",
         {.handler = "a.desktop", .canOpen = false},
         Outcome::failed,
         {"socket " + url, "program " + url, "query", "xdg-open " + url}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        // A new capture for each case, so that entries of one case do not count in the next.
        platform::ScopedCapturingSystemLog log;
        const auto trial = tryOn(step.desktop);
        EXPECT_EQ(trial.outcome, step.outcome);
        EXPECT_EQ(trial.tried, step.tried);
        const bool failed = step.outcome == Outcome::failed;
        EXPECT_EQ(trial.told, failed ? std::vector<std::string>{"Orvell Could Not Be Opened"}
                                     : std::vector<std::string>{});
        const auto entries = log.entries();
        // Handing the link to a running application logs nothing; each other outcome, success
        // included, leaves exactly one entry.
        EXPECT_EQ(entries.size(), step.outcome == Outcome::handedOver ? 0U : 1U);
        // EXPECT_EQ above does not end the test, so the check for emptiness keeps front() from
        // being called on an empty list.
        if (failed && !entries.empty()) {
            EXPECT_EQ(entries.front().message,
                      "Cannot open Orvell: it is not running, not installed beside the "
                      "widget, and the desktop cannot open orvell: links");
        }
    }
}

} // namespace
} // namespace orvell
