#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace plintha {

// The wire form of error-tracking events and transactions: one envelope per event, made of a
// header line, an item header line and the event's JSON.
struct SentryEnvelope {
    static constexpr std::string_view contentType = "application/x-sentry-envelope";

    // The envelope of one event; `event` must carry its "event_id". An event whose "type" is
    // "transaction" goes as a transaction item, with `trace` in the header when not null.
    static std::string make(const nlohmann::json& event, std::string_view dsn, platform::Date sentAt,
                            const nlohmann::json& trace = nullptr);

    // A sample rate as the trace header writes it: "1.0", "0.25".
    static std::string sampleRate(double rate);

    // 32 lower-case hexadecimal digits.
    static std::string eventId(const platform::UUID& uuid);

    // RFC 3339 in UTC with milliseconds, e.g. "2024-05-01T12:00:00.250Z".
    static std::string timestamp(platform::Date date);
};

} // namespace plintha
