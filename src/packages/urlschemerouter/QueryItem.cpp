/*
 * Splits a percent-encoded query into decoded items and joins items back into a query. Splitting
 * comes before decoding, so an escaped "&" or "=" stays part of its name or value.
 */
#include "packages/urlschemerouter/QueryItem.h"

#include "platform/http/HttpUrl.h"

namespace urlschemerouter {

QueryItems parseQueryItems(std::string_view query) {
    QueryItems items;
    while (!query.empty()) {
        const auto ampersand = query.find('&');
        const auto piece = query.substr(0, ampersand);
        // After the last piece the rest becomes empty, which ends the loop; npos + 1 would wrap to
        // 0 and yield the same piece forever.
        query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) {
            items.push_back({platform::HttpUrl::percentDecode(piece), std::nullopt});
        } else {
            // Only the first "=" separates: "a=b=c" gives "a" the value "b=c".
            items.push_back({platform::HttpUrl::percentDecode(piece.substr(0, equals)),
                             platform::HttpUrl::percentDecode(piece.substr(equals + 1))});
        }
    }
    return items;
}

std::string encodeQueryItems(const QueryItems& items) {
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) query += '&';
        query += platform::HttpUrl::percentEncode(item.name);
        if (item.value) query += '=' + platform::HttpUrl::percentEncode(*item.value);
    }
    return query;
}

} // namespace urlschemerouter
