#pragma once

#include "platform/foundation/Date.h"
#include "plintha/diagnosing/DiagnosticsLogEntry.h"
#include "plintha/diagnosing/HtmlFragment.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plintha {

// One chapter of the diagnostics report. `content` is asked for each time a report is made; when
// it throws, making the report fails.
struct DiagnosticsChapter {
    std::string title;
    std::function<HtmlFragment()> content;
};

struct DiagnosticsReport {
    std::string filename;
    // A complete HTML document in UTF-8.
    std::string html;
};

// Makes the diagnostics report: one HTML document with a section per chapter, in order.
class DiagnosticsReportGenerator {
public:
    DiagnosticsReportGenerator() = delete;

    static DiagnosticsReport generate(std::string filename, const std::vector<DiagnosticsChapter>& chapters,
                                      platform::Date generatedAt);

    // The chapters every report starts with: "General information", "App & System Details",
    // "Log" with the entries of this run and "Previous Session Log" with those of the run before,
    // which is the one to read after a crash.
    static std::vector<DiagnosticsChapter>
    defaultChapters(platform::Date generatedAt, std::function<std::vector<DiagnosticsLogEntry>()> logEntries,
                    std::function<std::vector<DiagnosticsLogEntry>()> previousLogEntries);

    // Local time with its offset, e.g. "2024-05-01 14:03:07.120 +0200".
    static std::string formatTime(platform::Date time);
};

} // namespace plintha
