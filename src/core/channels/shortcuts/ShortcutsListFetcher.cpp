/*
 * Runs the Shortcuts tool with "list" and turns its output into a clean, sorted list of names. A
 * successful outcome goes through workflowNames(), which splits, trims and sorts; a failed one is
 * logged, given to the error handler and thrown.
 */
#include "core/channels/shortcuts/ShortcutsListFetcher.h"

#include "core/channels/shortcuts/ChildProcess.h"
#include "core/channels/shortcuts/ShortcutsError.h"
#include "core/channels/shortcuts/ShortcutsTool.h"
#include "core/channels/shortcuts/ToolOutput.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/l10n/Localized.h"
#include "plintha/errortracking/ErrorHandlerKey.h"
#include "plintha/strings/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orvell::ShortcutsListFetcher {

namespace {

// The space separator category includes the no-break space U+00A0 and the ideographic space
// U+3000. Control characters other than the tab, such as a carriage return, are kept.
bool isTrimmed(UChar32 character) {
    return character == '\t' || u_charType(character) == U_SPACE_SEPARATOR;
}

// `line` without the blanks and tabs at its ends; the line is valid UTF-8.
std::string trimBlanks(const std::string& line) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    std::int32_t begin = 0;
    while (begin < length) {
        // U8_NEXT advances the index it is given, so it works on a copy; `begin` moves only once
        // the character is known to be a blank.
        std::int32_t next = begin;
        UChar32 character = 0;
        U8_NEXT(bytes, next, length, character);
        if (!isTrimmed(character)) break;
        begin = next;
    }
    std::int32_t end = length;
    // Stops at `begin`, so a line of blanks alone gives an empty string.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 character = 0;
        U8_PREV(bytes, begin, previous, character);
        if (!isTrimmed(character)) break;
        end = previous;
    }
    return line.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// UTF-8 bytes compare in code point order, so the composed text's bytes are the sort key.
std::string sortKey(const std::string& name) {
    // An "é" stored as one character and one stored as "e" plus a combining accent get the same
    // key. If ICU fails, the name itself serves as key, so it is still listed.
    UErrorCode status = U_ZERO_ERROR;
    const auto* composition = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return name;
    const auto composed = composition->normalize(icu::UnicodeString::fromUTF8(name), status);
    if (U_FAILURE(status)) return name;
    std::string key;
    composed.toUTF8String(key);
    return key;
}

} // namespace

std::vector<std::string> workflowNames(const std::string& output) {
    // trimBlanks() needs valid UTF-8, so one bad byte empties the whole list.
    if (!plintha::isValidUTF8(output)) return {};
    std::vector<std::pair<std::string, std::string>> keyed;
    std::size_t start = 0;
    // For "B\nA\n" the starts are 0, 2 and 4: "B", "A" and an empty rest that is dropped; start 5
    // then ends the loop.
    while (start <= output.size()) {
        const auto end = std::min(output.find('\n', start), output.size());
        auto name = trimBlanks(output.substr(start, end - start));
        // sortKey() has finished before emplace_back moves the name, since std::move by itself
        // changes nothing.
        if (!name.empty()) keyed.emplace_back(sortKey(name), std::move(name));
        start = end + 1;
    }
    // Stable, so names with equal keys keep the tool's order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> names;
    names.reserve(keyed.size());
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
    return names;
}

std::vector<std::string> fetchWorkflowNames() {
    const auto outcome = ChildProcess::run(platform::dependency<ShortcutsToolKey>().path(), {"list"},
                                           ChildProcess::Output::capture);
    if (outcome.status == 0) return workflowNames(outcome.standardOutput);

    // The text goes into the log and a localised message, so unreadable bytes are replaced by a
    // fixed phrase.
    const auto message =
        plintha::isValidUTF8(outcome.standardError)
            ? outcome.standardError
            : platform::localized("channel.shortcuts.list.unknownSystemError", "Unknown error",
                                  "Stands for an unreadable explanation of the Shortcuts tool");
    logFailureLine(category, "shortcuts list failed: " + message);
    const ShortcutsError error(ShortcutsError::Case::listFailed, message);
    platform::dependency<plintha::ErrorHandlerKey>()->handle(
        error, {{"terminationStatus", static_cast<std::int32_t>(outcome.status)}});
    throw error;
}

} // namespace orvell::ShortcutsListFetcher
