/*
 * Writes a log line to journald as a set of NAME=value fields. Each field is built as an owned
 * string, and an array of pointer and length pairs over those strings goes out in one call.
 */
#include "platform/log/JournaldSystemLog.h"

#include <array>
#include <string>
#include <syslog.h>

// The sink's own source location would only hide the caller's.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace platform {

namespace {
// Maps levels to syslog priorities, which run the other way: a more severe level has a smaller
// number.
int priority(SystemLogLevel level) {
    switch (level) {
    case SystemLogLevel::debug:
        return LOG_DEBUG;
    case SystemLogLevel::info:
        return LOG_INFO;
    case SystemLogLevel::notice:
        return LOG_NOTICE;
    case SystemLogLevel::error:
        return LOG_ERR;
    case SystemLogLevel::fault:
        return LOG_CRIT;
    }
    // Only a value outside the enumerators gets here.
    return LOG_NOTICE;
}

std::string field(std::string_view name, std::string_view value) {
    std::string text;
    text.reserve(name.size() + 1 + value.size());
    text.append(name).append("=").append(value);
    return text;
}
} // namespace

void JournaldSystemLog::write(SystemLogLevel level, std::string_view subsystem, std::string_view category,
                              std::string_view message) {
    // Fields go through sd_journal_sendv so that no part of the message is ever read as a format.
    const std::array fields{
        field("MESSAGE", message),
        field("PRIORITY", std::to_string(priority(level))),
        field("SYSLOG_IDENTIFIER", "orvell"),
        field("ORVELL_SUBSYSTEM", subsystem),
        field("ORVELL_CATEGORY", category),
    };
    // These entries only point into `fields`, which therefore has to stay alive and unchanged
    // until the send returns. Explicit lengths let values contain newlines or NUL bytes.
    std::array<iovec, fields.size()> vectors{};
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // iovec has a non-const pointer because it also serves for reading; sending does not
        // modify the data.
        vectors[index].iov_base = const_cast<char*>(fields[index].data());
        vectors[index].iov_len = fields[index].size();
    }
    sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
}

} // namespace platform
