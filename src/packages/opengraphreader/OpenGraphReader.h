#pragma once

#include "packages/opengraphreader/OpenGraphResponse.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpRequest.h"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace opengraphreader {

// Downloads web pages and reads their meta properties (Open Graph's "og:…" above all). Holds
// nothing but its HTTP client, so one reader may serve many fetches at once.
class OpenGraphReader {
public:
    explicit OpenGraphReader(std::shared_ptr<platform::HttpClient> client);

    // The page `request` answers with, read as parse() does. The caller chooses method, headers,
    // time-out and limits. Throws the client's platform::HttpError unchanged when no response
    // arrives; OpenGraphError fetchError for a status outside 200…299 (the body is not looked at)
    // and invalidResponse for a body that is not UTF-8, whatever character set the page declares.
    OpenGraphResponse fetch(const platform::HttpRequest& request, std::stop_token stop = {}) const;
    // A GET of `url` with a time-out of 60 s.
    OpenGraphResponse fetch(const std::string& url, std::stop_token stop = {}) const;

    // The properties of an HTML document: every meta element in document order, under its
    // "property" attribute, else its "name" (else the empty key), with its "content" (else the
    // empty text); then "title" set to the document title alone ("" without a title element).
    static OpenGraphResponse parse(std::string_view html);

private:
    std::shared_ptr<platform::HttpClient> client_;
};

} // namespace opengraphreader
