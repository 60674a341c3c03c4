/*
 * Builds the diagnostics report as a single HTML string. defaultChapters pairs titles with
 * callables, and generate later runs the callables in vector order, wraps each result in a section
 * and sets the sections into the page template. Values therefore come from two moments:
 * generatedAt is fixed when the chapters are made, while log entries and system facts are read
 * when generate runs. Plain text is escaped at the point where it enters markup, and finished
 * fragments are joined unchanged.
 */
#include "plintha/diagnosing/DiagnosticsReportGenerator.h"

#include "plintha/appdetails/AppDetails.h"
#include "plintha/diagnosing/HtmlMarkup.h"
#include "plintha/diagnosing/SystemDetails.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace plintha {

namespace {

// Embedded in the page so that the report needs no second file. The class names must match the
// markup: "key-values" is set by HtmlFragment::keyValueTable, "log" and "error" by logTable.
constexpr std::string_view styleSheet = R"(
body { font-family: -apple-system, "Segoe UI", Cantarell, "Noto Sans", sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.6em; }
h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 0.25em 0.6em; border-bottom: 1px solid #eee; }
table.key-values th { width: 14em; }
table.log td { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.9em; white-space: pre-wrap; }
table.log tr.error td { color: #b00020; }
)";

// Written out by hand because HtmlFragment::table cannot put a class on a row. fromEscaped takes
// the string as it is, so each value from an entry has to pass through escapeHtml here.
HtmlFragment logTable(const std::vector<DiagnosticsLogEntry>& entries) {
    if (entries.empty()) {
        return HtmlFragment::paragraph("No log entries.");
    }
    std::string rows;
    for (const auto& entry : entries) {
        // The space before class belongs to the inserted text, so an ordinary entry starts with a
        // bare <tr> and has an empty Kind cell, while an error starts with <tr class="error"> and
        // shows ERROR.
        rows += fmt::format("<tr{}><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                            entry.isError ? " class=\"error\"" : "",
                            escapeHtml(DiagnosticsReportGenerator::formatTime(entry.time)),
                            entry.isError ? "ERROR" : "", escapeHtml(entry.location), escapeHtml(entry.text));
    }
    return HtmlMarkup::fromEscaped(
        "<table "
        "class=\"log\"><thead><tr><th>Time</th><th>Kind</th><th>Location</th><th>Message</th></tr></thead>"
        "<tbody>" +
        rows + "</tbody></table>");
}

} // namespace

DiagnosticsReport DiagnosticsReportGenerator::generate(std::string filename,
                                                       const std::vector<DiagnosticsChapter>& chapters,
                                                       platform::Date generatedAt) {
    const auto title = AppDetails::name() + " Diagnostics Report";
    std::string sections;
    for (const auto& chapter : chapters) {
        // A chapter without a callable still gets its heading, with nothing below it; calling an
        // empty std::function would throw std::bad_function_call.
        const auto content = chapter.content ? chapter.content() : HtmlFragment();
        sections += "<section>" + HtmlMarkup::element("h2", escapeHtml(chapter.title)).html() +
                    content.html() + "</section>\n";
    }
    // Only the template is parsed for braces. The style sheet and the sections are arguments, so
    // braces in CSS rules or log messages come out literally. The sections are already markup and
    // must not be escaped again.
    auto html = fmt::format("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                            "<title>{0}</title>\n<style>{1}</style>\n</head>\n<body>\n<h1>{0}</h1>\n"
                            "<p>Generated {2}</p>\n{3}</body>\n</html>\n",
                            escapeHtml(title), styleSheet, escapeHtml(formatTime(generatedAt)), sections);
    return {std::move(filename), std::move(html)};
}

// Both log callables must be set. They are wrapped in lambdas, so generate sees a non-empty
// content and calls it, and an empty callable inside would then throw.
std::vector<DiagnosticsChapter> DiagnosticsReportGenerator::defaultChapters(
    platform::Date generatedAt, std::function<std::vector<DiagnosticsLogEntry>()> logEntries,
    std::function<std::vector<DiagnosticsLogEntry>()> previousLogEntries) {
    return {
        {"General information",
         [generatedAt] {
             return HtmlFragment::keyValueTable({
                 {"App", AppDetails::name()},
                 {"Version", AppDetails::versionWithBuild()},
                 {"Report generated", formatTime(generatedAt)},
             });
         }},
        {"App & System Details",
         [] {
             // Queried once, so the three system rows below come from the same reading.
             const auto system = SystemDetails::current();
             return HtmlFragment::keyValueTable({
                 {"Bundle identifier", AppDetails::idString()},
                 {"Process", AppDetails::details()},
                 {"Build date", formatTime(AppDetails::buildDate())},
                 {"Operating system", system.operatingSystem},
                 {"Kernel", system.kernelRelease},
                 {"Architecture", system.architecture},
                 {"Processors", std::to_string(std::thread::hardware_concurrency())},
             });
         }},
        {"Log", [logEntries = std::move(logEntries)] { return logTable(logEntries()); }},
        {"Previous Session Log",
         [previousLogEntries = std::move(previousLogEntries)] { return logTable(previousLogEntries()); }},
    };
}

// The calendar fields come from whole seconds, so the milliseconds are taken separately:
// 1714564987120 ms since the epoch leaves 120 after % 1000.
std::string DiagnosticsReportGenerator::formatTime(platform::Date time) {
    const auto seconds = std::chrono::system_clock::to_time_t(time);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm local{};
    // Fills a local struct, where localtime would return a buffer shared between calls.
    localtime_r(&seconds, &local);
    // The date takes 19 characters and the offset 5, each plus a terminating null.
    char date[32];
    char offset[8];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    std::strftime(offset, sizeof offset, "%z", &local);
    // Padding to three digits keeps 7 ms as ".007" rather than ".7".
    return fmt::format("{}.{:03} {}", date, milliseconds, offset);
}

} // namespace plintha
