#pragma once

#include "platform/foundation/Date.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace plintha {

// A transaction being recorded: its name, operation and start, with the tags and spans added
// while it runs. Spans may be added from any thread.
class SentryTrace {
public:
    SentryTrace(std::string traceId, std::string spanId, std::string name, std::string operation,
                platform::Date started);

    const std::string& traceId() const { return traceId_; }
    // The transaction's own span, the parent of the spans added to it.
    const std::string& spanId() const { return spanId_; }

    void addSpan(nlohmann::json span);
    void setTag(std::string key, std::string value);

    // The transaction's part of its event: name, times, trace context, tags and spans.
    nlohmann::json event(std::string_view status, platform::Date ended) const;

private:
    const std::string traceId_;
    const std::string spanId_;
    const std::string name_;
    const std::string operation_;
    const platform::Date started_;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> tags_;
    nlohmann::json spans_ = nlohmann::json::array();
};

} // namespace plintha
