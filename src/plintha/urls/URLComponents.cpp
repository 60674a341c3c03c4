/*
 * Takes URL text apart by cutting delimiters off in a fixed order, and puts the parts together
 * again. `parse` checks the characters of the whole text first, then removes fragment, query,
 * scheme and authority in turn; what is left is the path. `hostAndPort` serves twice: `parse` uses
 * it to refuse a malformed authority, and `host` runs it again on the stored one. Optional parts
 * tell an absent part from an empty one, which lets `string` give back the text as written.
 */
#include "plintha/urls/URLComponents.h"

#include <algorithm>
#include <cctype>

namespace plintha {

namespace {

// The cast matters: the `<cctype>` functions are undefined for negative values, which a plain
// `char` may hold for non-ASCII bytes.
bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Unreserved, reserved and "%" characters. Square brackets are refused in the path and around the
// host; queries keep them, as many real ones ("a[]=1") do.
bool isURLCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool hasValidCharacters(std::string_view text) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (!isURLCharacter(text[index])) return false;
        // A "%" needs two characters after it: in "%4" at the end, `index + 2` equals the size and
        // the text is refused, while "%zz" fails on the digits.
        if (text[index] == '%' &&
            (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2]))) {
            return false;
        }
    }
    return true;
}

bool hasNoBrackets(std::string_view text) {
    return text.find_first_of("[]") == std::string_view::npos;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::ranges::all_of(text, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Splits the authority into host and port; the port must be decimal digits.
std::optional<std::pair<std::string_view, std::string_view>> hostAndPort(std::string_view authority) {
    // The last "@" ends the user information, so an earlier one counts as part of it.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (!hasNoBrackets(authority.substr(0, at))) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // An address in brackets contains colons itself, so the port is looked for only after "]":
    // "[::1]:80" gives host "[::1]" and port "80".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // The outer pair is taken off before the check, so "[::1]" passes and "ho[st" does not.
    if (!hasNoBrackets(host.starts_with('[') ? host.substr(1, host.size() - 2) : host)) return std::nullopt;
    if (!std::ranges::all_of(port, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    return std::pair{host, port};
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    if (!hasValidCharacters(text)) return std::nullopt;
    URLComponents components;

    // The fragment goes first because a "?" after "#" belongs to it; the query goes before the
    // scheme so that a colon in it is not taken for the scheme's.
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        components.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        components.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto scheme = text.substr(0, colon);
        // A colon after the first slash belongs to a relative path.
        if (scheme.find('/') == std::string_view::npos) {
            // Refuses an empty scheme (":x") as well as one that starts with a digit ("1http").
            if (!isScheme(scheme)) return std::nullopt;
            components.scheme = std::string(scheme);
            text.remove_prefix(colon + 1);
        }
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const auto slash = std::min(text.find('/'), text.size());
        const auto authority = text.substr(0, slash);
        if (!hostAndPort(authority)) return std::nullopt;
        components.authority = std::string(authority);
        text.remove_prefix(slash);
    }
    // Only the path is left in `text` here, so brackets in the query are not looked at. A second
    // "#" passed the character check and must be refused separately.
    if (!hasNoBrackets(text) ||
        (components.fragment && components.fragment->find('#') != std::string::npos)) {
        return std::nullopt;
    }
    components.path = std::string(text);
    return components;
}

std::string URLComponents::host() const {
    if (!authority) return {};
    // The fields are public and may have been changed since parsing, so a malformed authority
    // gives an empty host here.
    const auto parts = hostAndPort(*authority);
    return parts ? std::string(parts->first) : std::string();
}

std::string URLComponents::string() const {
    std::string text;
    if (scheme) text += *scheme + ":";
    if (authority) text += "//" + *authority;
    text += path;
    // Tests presence, not content: an empty query still writes its "?", so "/p?" survives the
    // round trip.
    if (query) text += "?" + *query;
    if (fragment) text += "#" + *fragment;
    return text;
}

} // namespace plintha
