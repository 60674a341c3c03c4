/*
 * Collects the secret strings of a request and blanks them out of text. requestCredentials feeds
 * headers, URL and body into one CredentialList, which stores each value in several encodings and
 * hands them back sorted and without duplicates. withoutCredentials relies on two properties of
 * that list: no empty entry, and longer entries first. isCredentialName decides by name which
 * headers, parameters and JSON members count.
 */
#include "core/channels/http/RequestCredentials.h"

#include "platform/http/CredentialName.h"
#include "platform/http/HttpUrl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace orvell {

namespace {

using platform::isCredentialName;

// '+' must become a blank before percent-decoding; the other way round, a '+' that came from "%2B"
// would be lost. "a+b%2Bc" gives "a b+c".
std::string formDecoded(std::string_view text) {
    std::string plusAsSpace(text);
    std::replace(plusAsSpace.begin(), plusAsSpace.end(), '+', ' ');
    return platform::HttpUrl::percentDecode(plusAsSpace);
}

class CredentialList {
public:
    // The value as sent and in the encodings an echo may use: percent-encoded and JSON-escaped.
    void add(const std::string& value) {
        // An empty entry would match at every position and keep withoutCredentials inserting
        // markers without end.
        if (value.empty()) return;
        values_.push_back(value);
        values_.push_back(platform::HttpUrl::percentEncode(value));
        // dump() wraps the string in quotes, which are cut off below. The replace handler keeps
        // invalid UTF-8 in a value from throwing.
        const auto quoted =
            nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        values_.push_back(quoted.substr(1, quoted.size() - 2));
    }

    // "name=value&..." as a query or form body carries it: each credential both as written and
    // decoded.
    void addForm(std::string_view text) {
        while (!text.empty()) {
            const auto end = text.find('&');
            const auto pair = text.substr(0, end);
            // Advances before the `continue` below, so a skipped pair cannot stall the loop.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos || !isCredentialName(formDecoded(pair.substr(0, equals))))
                continue;
            const auto value = pair.substr(equals + 1);
            add(std::string(value));
            add(formDecoded(value));
        }
    }

    void addJSON(const nlohmann::json& value) {
        if (value.is_object()) {
            for (const auto& [name, member] : value.items()) {
                if (member.is_string() && isCredentialName(name)) add(member.get<std::string>());
                addJSON(member);
            }
        } else if (value.is_array()) {
            for (const auto& element : value)
                addJSON(element);
        }
    }

    std::vector<std::string> sorted() && {
        // Ties in length are ordered by content, so equal strings end up adjacent, as std::unique
        // needs.
        std::sort(values_.begin(), values_.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
        return std::move(values_);
    }

private:
    std::vector<std::string> values_;
};

void addURLCredentials(std::string_view url, CredentialList& credentials) {
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const auto authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - (scheme + 3));
        const auto at = authority.rfind('@');
        const auto colon = authority.find(':');
        // The last '@' ends the user info and the first ':' starts the password, so "user:p@q@h"
        // yields "p@q". A missing colon is npos, which fails `colon < at`.
        if (at != std::string_view::npos && colon < at) {
            const std::string password(authority.substr(colon + 1, at - colon - 1));
            credentials.add(password);
            credentials.add(platform::HttpUrl::percentDecode(password));
        }
    }
    const auto query = url.find('?');
    if (query == std::string_view::npos) return;
    credentials.addForm(url.substr(query + 1, url.find('#', query) - query - 1));
}

} // namespace

std::vector<std::string> requestCredentials(const platform::HttpRequest& request) {
    CredentialList credentials;
    for (const auto& header : request.headers) {
        if (!isCredentialName(header.name)) continue;
        credentials.add(header.value);
        // "Token abc" and "Bearer abc": the secret alone may be echoed too.
        if (const auto space = header.value.find(' '); space != std::string::npos)
            credentials.add(header.value.substr(space + 1));
    }
    addURLCredentials(request.url, credentials);
    // The parser is told not to throw: text that is not JSON comes back discarded and is read as a
    // form, where an empty body adds nothing.
    if (const auto body = nlohmann::json::parse(request.body, nullptr, false); !body.is_discarded()) {
        credentials.addJSON(body);
    } else {
        credentials.addForm(request.body);
    }
    return std::move(credentials).sorted();
}

std::string withoutCredentials(std::string text, const std::vector<std::string>& credentials) {
    static constexpr std::string_view redacted = "[redacted]";
    for (const auto& credential : credentials) {
        // The search resumes after the inserted marker, so a credential such as "red" does not
        // match inside it again and again. Order matters too: with "abc" tried before "abcdef",
        // the text "abcdef" would end as "[redacted]def".
        for (auto found = text.find(credential); found != std::string::npos;
             found = text.find(credential, found + redacted.size())) {
            text.replace(found, credential.size(), redacted);
        }
    }
    return text;
}

} // namespace orvell
