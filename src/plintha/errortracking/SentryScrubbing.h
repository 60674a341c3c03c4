#pragma once

#include "platform/http/HttpHeaders.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace plintha {

// What error tracking may show of an HTTP exchange: secrets are replaced by "[Filtered]" before
// anything leaves the process.
struct SentryScrubbing {
    static constexpr std::string_view filtered = "[Filtered]";

    // The URL without its query and fragment, and with "[Filtered]" for any user name and password.
    static std::string url(std::string_view url);
    // The URL's query with the values of credential parameters filtered; empty when it has none.
    static std::string query(std::string_view url);
    // Header names and values, the values of credential headers (Authorization, cookies, keys,
    // tokens) filtered.
    static nlohmann::json headers(const platform::HttpHeaders& headers);
};

} // namespace plintha
