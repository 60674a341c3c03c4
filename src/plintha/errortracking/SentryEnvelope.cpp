#include "plintha/errortracking/SentryEnvelope.h"

#include "platform/foundation/StoredDate.h"

#include <algorithm>
#include <cctype>

namespace plintha {

namespace {

std::string dump(const nlohmann::json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string SentryEnvelope::make(const nlohmann::json& event, std::string_view dsn, platform::Date sentAt,
                                 const nlohmann::json& trace) {
    const auto payload = dump(event);
    nlohmann::json header = {{"event_id", event.at("event_id")},
                             {"dsn", dsn},
                             {"sent_at", timestamp(sentAt)},
                             {"sdk", event.at("sdk")}};
    if (!trace.is_null()) header["trace"] = trace;
    const nlohmann::json itemHeader = {{"type", event.value("type", "event")},
                                       {"length", payload.size()},
                                       {"content_type", "application/json"}};
    return dump(header) + "\n" + dump(itemHeader) + "\n" + payload + "\n";
}

std::string SentryEnvelope::sampleRate(double rate) {
    return nlohmann::json(rate).dump();
}

std::string SentryEnvelope::eventId(const platform::UUID& uuid) {
    auto text = uuid.toString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

std::string SentryEnvelope::timestamp(platform::Date date) {
    auto text = platform::StoredDate::format(date);
    std::replace(text.begin(), text.end(), ' ', 'T');
    return text + "Z";
}

} // namespace plintha
