/*
 * Reads, extends and judges URLs on top of `URLComponents`, which does the splitting. Reading cuts
 * the raw query into items before decoding them; appending goes the other way, normalising and
 * encoding the items before they join the query. Text that cannot be parsed gives nothing, comes
 * back unchanged or counts as invalid, depending on the function.
 */
#include "plintha/urls/URLExtensions.h"

#include "platform/http/HttpUrl.h"
#include "plintha/strings/UnicodeText.h"
#include "plintha/urls/URLComponents.h"

#include <unicode/normalizer2.h>

#include <stdexcept>

namespace plintha {

namespace {

std::string normalizedNFC(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFC: ") + u_errorName(status));
    const auto normalized = nfc->normalize(unicodeText(text), status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU NFC: ") + u_errorName(status));
    return utf8Text(normalized);
}

} // namespace

std::optional<std::map<std::string, std::string>> queryParameters(std::string_view url) {
    const auto components = URLComponents::parse(url);
    if (!components || !components->query) return std::nullopt;

    std::map<std::string, std::string> parameters;
    // A view into `components`, which has to outlive the loop.
    std::string_view query = *components->query;
    if (query.empty()) return parameters;
    while (true) {
        const auto ampersand = query.find('&');
        const auto item = query.substr(0, ampersand);
        // Only the first "=" separates, so "a=b=c" maps "a" to "b=c".
        const auto equals = item.find('=');
        const auto value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        // Decoding comes after the splitting, so an encoded "%26" or "%3D" ends up in the text
        // instead of acting as a separator. For "a=1&a=2&b" the second "a" replaces the first, and
        // "b" gets an empty value.
        parameters.insert_or_assign(platform::HttpUrl::percentDecode(item.substr(0, equals)),
                                    platform::HttpUrl::percentDecode(value));
        if (ampersand == std::string_view::npos) break;
        query.remove_prefix(ampersand + 1);
    }
    return parameters;
}

std::string addDictionaryAsQueryParameters(std::string_view url,
                                           const std::map<std::string, std::string>& parameters) {
    auto components = URLComponents::parse(url);
    if (!components || parameters.empty()) return std::string(url);

    // Items follow the map's order, by name: entries given as b, a are appended as "a=1&b=2".
    platform::HttpUrl::Parameters items;
    for (const auto& [name, value] : parameters)
        items.emplace_back(normalizedNFC(name), normalizedNFC(value));
    const auto appended = platform::HttpUrl::formEncode(items);
    // An empty query, as in "/p?", takes the items without a leading "&". Existing items stay as
    // written, even when a name repeats.
    components->query =
        components->query && !components->query->empty() ? *components->query + "&" + appended : appended;
    return components->string();
}

bool isValidURL(std::string_view text) {
    const auto components = URLComponents::parse(text);
    if (!components || !components->scheme) return false;
    const auto& scheme = *components->scheme;
    if (scheme != "http" && scheme != "https" && scheme != "file") return false;
    return !components->host().empty() || scheme == "file";
}

} // namespace plintha
