#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace opengraphreader {

// The meta properties of one web page: every meta element's content under its "property" (else
// its "name") exactly as written, in document order, and the document title under "title".
// Values are kept as the page wrote them: nothing is trimmed, and relative URLs stay relative.
struct OpenGraphResponse {
    std::map<std::string, std::vector<std::string>> source;

    // The first value under `key`; nothing when the key is absent or has no value.
    std::optional<std::string> stringValue(const std::string& key) const;
    // Every value under `key`; nothing when the key is absent.
    std::optional<std::vector<std::string>> arrayValue(const std::string& key) const;
    // The first value when the whole text is a number in C notation (as strtod reads it, without
    // leading blanks): "1200" and "1.5e3" read, "1200px", " 1200" and "" do not.
    std::optional<double> doubleValue(const std::string& key) const;
    // The first value when it is a URL or a relative reference.
    std::optional<std::string> urlValue(const std::string& key) const;

    // "og:title", else the document title.
    std::optional<std::string> title() const;
    std::optional<std::string> type() const { return stringValue("og:type"); }
    std::optional<std::string> description() const { return stringValue("og:description"); }
    std::optional<std::string> url() const { return urlValue("og:url"); }
    std::optional<std::string> imageURL() const { return urlValue("og:image"); }
    std::optional<std::string> imageAlt() const { return stringValue("og:image:alt"); }
    std::optional<std::string> imageSecureURL() const { return urlValue("og:image:secure_url"); }
    std::optional<std::string> imageType() const { return stringValue("og:image:type"); }
    std::optional<double> imageWidth() const { return doubleValue("og:image:width"); }
    std::optional<double> imageHeight() const { return doubleValue("og:image:height"); }
    std::optional<std::string> siteName() const { return stringValue("og:site_name"); }
    std::optional<std::vector<std::string>> restrictionsCountriesAllowed() const {
        return arrayValue("og:restrictions:country:allowed");
    }
    std::optional<std::string> audioURL() const { return urlValue("og:audio"); }
    std::optional<std::string> determiner() const { return stringValue("og:determiner"); }
    std::optional<std::string> locale() const { return stringValue("og:locale"); }
    std::optional<std::vector<std::string>> localeAlternate() const {
        return arrayValue("og:locale:alternate");
    }
    std::optional<std::string> videoURL() const { return urlValue("og:video"); }

    friend bool operator==(const OpenGraphResponse&, const OpenGraphResponse&) = default;
};

} // namespace opengraphreader
